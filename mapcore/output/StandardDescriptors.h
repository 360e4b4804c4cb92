#pragma once

// A run started with standard input, output or error closed (`prog >&-`, as some batch systems start jobs)
// would hand that descriptor number to the first file it opens, and console text would go into the file.
// Each closed one is held by a path-only descriptor of the root folder, on which every read and write fails,
// so that no file of the run can take it and a lost standard output is still reported as one that cannot be
// written. It needs no device: a container or a chroot may have no /dev/null.
void occupyClosedStandardDescriptors();
