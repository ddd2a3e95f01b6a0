#pragma once

#include <QStringList>

namespace post {

// Reads the platform's font configuration on a thread of its own while it lives, when the process has a second CPU.
// Reading it needs no display, so one made before the application object is read while Qt connects to the display,
// and the first face asked for finds it ready instead of reading it on the spot. The thread runs behind the others
// and nobody waits for it: whoever needs the configuration before it is done reads it too. One at a time; it waits
// for its thread when it goes.
class FontConfiguration {
public:
    FontConfiguration();
    ~FontConfiguration();
    FontConfiguration(const FontConfiguration&) = delete;
    FontConfiguration& operator=(const FontConfiguration&) = delete;

    // Whether the one alive reads on a thread of its own; it reads on the first caller of AwaitRead on one CPU and
    // when start-up threads are not allowed (start_threads.h).
    static bool ReadsOnItsOwnThread();

    // Returns once the configuration is read: at once when it was, having read it here when it was not. Qt's font
    // database should not start before: it would read the whole configuration a second time.
    static void AwaitRead();

    // Every family name, in every language, of the installed faces that answer to the family (in any case); empty
    // when none does, or where the platform lists no names of its own. Qt lists a face by one name only, the one in
    // the locale's language where the face has one (WenQuanYi Micro Hei is 文泉驿微米黑 under zh_CN). The names are
    // listed by the thread reading the configuration, or on the spot by a caller that comes before it is done.
    static QStringList FamilyNames(const QString& family);

    // Whether a thread other than the window's may look faces up ahead of the window. Not on Windows: there the
    // FreeType faces a worker made are freed as its thread ends, and that crashes in Qt 6.4 built with MinGW.
    static bool FacesLoadOnAnyThread();

    // Whether the colour emoji face may be named among the text's faces. Not on Windows: Qt 6.4 there crashes
    // drawing text whose families name Noto Color Emoji, with either font engine.
    static bool ColourEmojiFaceUsable();
};

// Registers the faces the program ships for systems that lack them (Windows: the CJK and colour emoji faces in the
// fonts folder beside the program); nothing where the package installs them. Call once the application object
// exists, before any face is looked up.
void AddShippedFaces();

}  // namespace post
