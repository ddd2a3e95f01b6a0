#pragma once

namespace post {

// Reads the platform's font configuration on a thread of its own while it lives. Reading it needs no display, so
// one made before the application object is read while Qt connects to the display, and the first face asked for
// finds it ready instead of reading it on the spot. One at a time; it waits for its thread when it goes.
class FontConfiguration {
public:
    FontConfiguration();
    ~FontConfiguration();
    FontConfiguration(const FontConfiguration&) = delete;
    FontConfiguration& operator=(const FontConfiguration&) = delete;

    // Returns once the one alive has read the configuration, at once when none is alive. Qt's font database must
    // not start meanwhile: it would read the whole configuration a second time.
    static void AwaitRead();
};

}  // namespace post
