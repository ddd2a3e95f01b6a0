#pragma once

#include <optional>

namespace post {

enum class Restack { Top = 1, Bottom = 2, AlwaysOnTop = 3, NotAlwaysOnTop = 4 };

// Below 1, or no code, acts as top; above 4 acts as not-always-on-top.
constexpr Restack RestackFromCode(std::optional<int> code)
{
    if (!code || *code < 1)
        return Restack::Top;
    if (*code > 4)
        return Restack::NotAlwaysOnTop;
    return static_cast<Restack>(*code);
}

}  // namespace post
