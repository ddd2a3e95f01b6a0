#pragma once

#include <QColor>
#include <QRect>
#include <span>

#include "control_names.h"

namespace post {

enum class Kind { EditBox, TransparentLabel, PictureBox, Timer, CommonDialog };

enum class Event { None, TextChanged, DoubleClicked, Tick };

// Handlers named by the table; post/ supplies some, the application the rest.
enum class Handler { None, NicknameMirror, ReplacePicture, ReplaceAvatars, ClockTick, ExportScreenshot };

struct Binding {
    Event event = Event::None;
    Handler handler = Handler::None;
};

enum class LineMode { SingleLine, MultiLine };

enum class Align { Left, Centre, Right };

struct TextLook {
    QColor colour;
    int pixelHeight = 0;  // character height, internal leading excluded
    int weight = 400;
    LineMode lineMode = LineMode::SingleLine;
    Align align = Align::Left;
};

// Stretch fills the box; TopLeft shows the picture's corner unscaled; Crop keeps the proportions and covers the
// box; Whole keeps the proportions, as large as fits at the box's top left.
enum class DisplayMode { Stretch, TopLeft, Crop, Whole };

// The menu a right-click opens on a picture box, by the fits it offers; None has no menu.
enum class PictureMenu { None, Fits, FitsAndWhole };

enum class Asset { None, IconStrip, Cover, Avatar, MainPicture, Heart, TwoDots };

struct PictureLook {
    QColor background;  // invalid means the platform's button-face colour
    DisplayMode mode = DisplayMode::Stretch;
};

// Edit boxes always take typing; a label is fixed, or opens an editor over itself when clicked.
enum class Editing { Fixed, InPlace };

// What a control's place follows: a row below the picture area keeps its distance from the area's bottom edge.
enum class Follows { Nothing, PictureArea };

struct ControlRow {
    ControlName name;
    Kind kind;
    const char* role;
    QRect place;  // left, top, width, height in the window's client area
    bool shown;
    const char* text;  // default text of edit boxes and labels
    Asset picture;     // default picture of picture boxes
    Binding binding;
    TextLook textLook;
    PictureLook pictureLook;
    // What a picture dropped on the control replaces, fed the dropped bytes; None refuses drops.
    Handler drop = Handler::None;
    PictureMenu menu = PictureMenu::None;
    Editing editing = Editing::Fixed;
    Follows follows = Follows::Nothing;
    // More than one makes the picture box the picture area, holding up to that many pictures as cells.
    int pictures = 1;
};

// Rows in stacking order: the first is the topmost control.
std::span<const ControlRow> ControlTable();

const ControlRow* FindControl(const QString& name);

inline constexpr int kWindowWidth = 392;
inline constexpr int kWindowHeight = 708;
inline constexpr const char* kTitle = "Varo摄影_朋友圈生成器";

}  // namespace post
