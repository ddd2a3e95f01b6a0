#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace post {

// A control's name as the window, its controls' object names and the table know it. Code names controls only by
// the constants below, which the table's rows are built from, so a misspelt name does not compile.
class ControlName {
public:
    consteval explicit ControlName(const char16_t* name) : name_(name) {}

    // Shares the literal's characters: nothing is copied or allocated.
    operator QString() const
    {
        return QString::fromRawData(reinterpret_cast<const QChar*>(name_.data()), static_cast<qsizetype>(name_.size()));
    }
    constexpr std::u16string_view utf16() const { return name_; }

    friend constexpr bool operator==(ControlName, ControlName) = default;

private:
    std::u16string_view name_;
};

inline constexpr ControlName kCoverNickname{u"透明标签5"};
inline constexpr ControlName kCommentButton{u"图片框5"};
inline constexpr ControlName kDeleteLink{u"透明标签1"};
inline constexpr ControlName kClockTimer{u"时钟7"};
inline constexpr ControlName kThirdComment{u"编辑框7"};
inline constexpr ControlName kSecondComment{u"编辑框6"};
inline constexpr ControlName kFirstComment{u"编辑框5"};
inline constexpr ControlName kSeparator{u"图片框4"};
inline constexpr ControlName kLikers{u"编辑框4"};
inline constexpr ControlName kLikeIcon{u"图片框2"};
inline constexpr ControlName kOpenDialog{u"通用对话框1"};
inline constexpr ControlName kClockText{u"编辑框3"};
inline constexpr ControlName kNickname{u"编辑框2"};
inline constexpr ControlName kPostText{u"编辑框1"};
inline constexpr ControlName kCoverAvatar{u"图片框3"};
inline constexpr ControlName kPostTime{u"透明标签7"};
inline constexpr ControlName kPostAvatar{u"图片框1"};
inline constexpr ControlName kMainPicture{u"主图"};
inline constexpr ControlName kIconStrip{u"图标框"};
inline constexpr ControlName kCover{u"背景图"};

// Every name, in the table's order; the table's rows are checked against it.
inline constexpr std::array kControlNames{
    kCoverNickname, kCommentButton, kDeleteLink, kClockTimer, kThirdComment, kSecondComment, kFirstComment,
    kSeparator, kLikers, kLikeIcon, kOpenDialog, kClockText, kNickname, kPostText,
    kCoverAvatar, kPostTime, kPostAvatar, kMainPicture, kIconStrip, kCover,
};

constexpr bool NamesDiffer(std::span<const ControlName> names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j])
                return false;
    return true;
}
static_assert(NamesDiffer(kControlNames), "two controls share a name");

}  // namespace post
