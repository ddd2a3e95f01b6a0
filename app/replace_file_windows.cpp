#include "replace_file.h"

namespace app {

// QSaveFile's own way: a temporary name beside the file, renamed over it.
std::optional<QString> ReplaceLongNamedFile(const QString&, const char*, qint64)
{
    return std::nullopt;
}

}  // namespace app
