#pragma once

// An empty output folder would put every output file at the root of the file system, as an unset shell
// variable in a script would give: every program refuses it before it reads or writes anything.
inline constexpr char emptyOutputFolderMessage[] = "ERROR: Empty output folder argument";
