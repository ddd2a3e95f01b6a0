/*
 * Builds the one constant table that describes the post window, a row for each control with its
 * place, texts, colours and handlers. The small helpers at the top only shorten the rows. The
 * array is made inside rows() on its first call, and ControlTable() and FindControl() both read
 * that same array, so the spans and pointers they give stay valid until the program ends. The
 * order of the rows is data too, since it sets which control lies on top.
 */
#include "control_table.h"

#include <algorithm>
#include <array>

#include "control_names.h"

namespace post {
namespace {

// Fillers for the columns a row has no use for. Rows are filled by position, so a column can't be
// skipped when a later one has to be set.
constexpr Binding NoEvent{};
constexpr TextLook NoText{};
constexpr PictureLook NoPicture{};

// The line mode has no default here, so each edit box states whether it is single-line or
// multi-line.
TextLook edit(QColor colour, int px, int weight, LineMode mode, Align align = Align::Left)
{
    return {colour, px, weight, mode, align};
}

// Takes no line mode, since the table's labels are single-line without exception.
TextLook label(QColor colour, int px, int weight, Align align)
{
    return {colour, px, weight, LineMode::SingleLine, align};
}

// An invalid background is passed on as it is; whoever paints the box has to replace it with the
// button-face colour.
PictureLook box(QColor background, DisplayMode mode = DisplayMode::Stretch)
{
    return {background, mode};
}

const QColor kWhite{0xFF, 0xFF, 0xFF};
const QColor kSilver{0xC0, 0xC0, 0xC0};
const QColor kButtonFace{};  // resolved from the platform palette
const QColor kCommentBlue{0x00, 0x40, 0x80};
const QColor kLinkBlue{0x3A, 0x41, 0x80};

// The array's size comes from kControlNames, so a row too many does not compile, and neither does
// one too few, because ControlName has no default constructor to fill the gap. The size does not
// check the order or that a row carries the right name.
const std::array<ControlRow, kControlNames.size()>& rows()
{
    using enum Kind;
    using enum LineMode;
    // A control that overlaps another must stand before it: the cover ends at y = 24 + 197 = 221
    // and the cover avatar starts at 184, so the avatar's row comes first or the cover would hide
    // its top 37 pixels. Rows that stop early take ControlRow's defaults: no drop, no menu, fixed,
    // following nothing, one picture. The main picture's final 9 makes it the picture area. Its
    // bottom edge is 314 + 230 = 544, so the post time at y = 556 keeps 12 pixels from it, and a
    // control placed below that edge needs Follows::PictureArea to move along.
    static const std::array<ControlRow, kControlNames.size()> table{{
        {kCoverNickname, TransparentLabel, "cover owner's nickname, drawn over the cover picture", {195, 183, 104, 32},
         true, "Varo", Asset::None, NoEvent, label(kWhite, 20, 700, Align::Right), NoPicture},
        {kCommentButton, PictureBox, "comment button at the right end of the post's time line", {361, 571, 24, 13},
         true, nullptr, Asset::TwoDots, NoEvent, NoText, box(kWhite), Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kDeleteLink, TransparentLabel, "the post's delete link", {163, 556, 64, 28}, true,
         "删除", Asset::None, NoEvent, label(kLinkBlue, 16, 400, Align::Left), NoPicture,
         Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kClockTimer, Timer, "status clock timer", {16, 488, 26, 26}, false,
         nullptr, Asset::None, {Event::Tick, Handler::ClockTick}, NoText, NoPicture},
        {kThirdComment, EditBox, "third comment line", {88, 677, 304, 24}, true,
         "路人甲：Varo摄影  varo.example", Asset::None, NoEvent, edit(kCommentBlue, 19, 400, SingleLine), NoPicture,
         Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kSecondComment, EditBox, "second comment line", {88, 648, 304, 24}, true,
         "老张：大料买好了", Asset::None, NoEvent, edit(kCommentBlue, 19, 400, SingleLine), NoPicture,
         Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kFirstComment, EditBox, "first comment line", {88, 621, 304, 24}, true,
         "老王：洗好锅了", Asset::None, NoEvent, edit(kCommentBlue, 19, 400, SingleLine), NoPicture,
         Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kSeparator, PictureBox, "separator line between the likes and the comments", {87, 613, 304, 1}, true,
         nullptr, Asset::None, NoEvent, NoText, box(QColor(0xD5, 0xD5, 0xD5), DisplayMode::TopLeft),
         Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kLikers, EditBox, "names of those who liked the post", {112, 588, 280, 24}, true,
         "老王,老张", Asset::None, NoEvent, edit(kLinkBlue, 19, 400, SingleLine), NoPicture,
         Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kLikeIcon, PictureBox, "like icon in front of the likers' names", {88, 589, 21, 21}, true,
         nullptr, Asset::Heart, NoEvent, NoText, box(kWhite), Handler::None, PictureMenu::None, Editing::Fixed, Follows::PictureArea},
        {kOpenDialog, CommonDialog, "settings of the file-open dialog", {8, 448, 40, 32}, false,
         nullptr, Asset::None, NoEvent, NoText, NoPicture},
        {kClockText, EditBox, "status-bar clock text", {-5, 2, 72, 20}, true,
         "14:32", Asset::None, NoEvent, edit(Qt::black, 20, 400, MultiLine, Align::Centre), NoPicture},
        {kNickname, EditBox, "post author's nickname", {80, 232, 200, 30}, true,
         "Varo", Asset::None, {Event::TextChanged, Handler::NicknameMirror}, edit(QColor(0, 0, 151), 21, 700, MultiLine),
         NoPicture},
        {kPostText, EditBox, "post text", {84, 263, 296, 50}, true,
         "今天拍的片子被狗吃了，不用修了", Asset::None, NoEvent, edit(Qt::black, 19, 400, MultiLine), NoPicture},
        {kCoverAvatar, PictureBox, "cover owner's avatar, overlapping the cover's lower edge", {309, 184, 64, 64}, true,
         nullptr, Asset::Avatar, {Event::DoubleClicked, Handler::ReplaceAvatars}, NoText, box(kButtonFace),
         Handler::ReplaceAvatars, PictureMenu::Fits},
        {kPostTime, TransparentLabel, "time since posting", {88, 556, 64, 28}, true,
         "1分钟前", Asset::None, NoEvent, label(QColor(128, 128, 128), 16, 400, Align::Left), NoPicture,
         Handler::None, PictureMenu::None, Editing::InPlace, Follows::PictureArea},
        {kPostAvatar, PictureBox, "post author's avatar", {13, 233, 64, 64}, true,
         nullptr, Asset::Avatar, {Event::DoubleClicked, Handler::ReplaceAvatars}, NoText, box(kButtonFace),
         Handler::ReplaceAvatars, PictureMenu::Fits},
        {kMainPicture, PictureBox, "the post's main picture", {88, 314, 304, 230}, true,
         nullptr, Asset::MainPicture, {Event::DoubleClicked, Handler::ReplacePicture}, NoText, box(kSilver),
         Handler::ReplacePicture, PictureMenu::FitsAndWhole, Editing::Fixed, Follows::Nothing, 9},
        {kIconStrip, PictureBox, "status-bar icon strip", {229, 4, 160, 18}, true,
         nullptr, Asset::IconStrip, {Event::DoubleClicked, Handler::ExportScreenshot}, NoText, box(kWhite)},
        {kCover, PictureBox, "cover picture across the top", {0, 24, 392, 197}, true,
         nullptr, Asset::Cover, {Event::DoubleClicked, Handler::ReplacePicture}, NoText, box(kSilver),
         Handler::ReplacePicture, PictureMenu::Fits},
    }};
    return table;
}

}  // namespace

// The span views the static array and copies nothing, so callers may keep it or pointers to its
// rows.
std::span<const ControlRow> ControlTable()
{
    return rows();
}

// Looks a row up by its exact name, letter case included, and returns null for a name the table
// lacks, so callers must check before using it.
const ControlRow* FindControl(const QString& name)
{
    const auto& table = rows();
    // A plain scan from the top row down. Turning row.name into a QString only wraps the literal's
    // characters, so the comparisons allocate no text.
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const ControlRow& row) { return name == QString(row.name); });
    return it == table.end() ? nullptr : &*it;
}

}  // namespace post
