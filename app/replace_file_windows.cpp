#include "replace_file.h"

namespace app {

// Windows counts a name's length in UTF-16 units, so 83 Chinese characters leave QSaveFile room for its temporary
// name; the save goes its usual way.
std::optional<QString> ReplaceLongNamedFile(const QString&, const char*, qint64)
{
    return std::nullopt;
}

bool NeedsShortTemporaryName(const QString&)
{
    return false;
}

}  // namespace app
