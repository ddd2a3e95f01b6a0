#pragma once

#include <QString>
#include <optional>

namespace app {

// Replaces the existing file at path with size bytes through a temporary file of a short name beside it, for a
// name so long that the usual temporary name (the name with six characters added) exceeds the file system's
// limit. nullopt when that does not apply (no such file, or a shorter name); otherwise the reason it failed,
// empty on success. The file keeps its permissions; on failure it is left as it was.
std::optional<QString> ReplaceLongNamedFile(const QString& path, const char* data, qint64 size);
// Whether ReplaceLongNamedFile would take the file at path: an existing file whose name leaves no room for the
// usual temporary name.
bool NeedsShortTemporaryName(const QString& path);

}  // namespace app
