#pragma once

// A run started with standard input, output or error closed (`prog >&-`, as some batch systems start jobs)
// would hand that descriptor number to the first file it opens, and console text would go into the file.
// Each closed one is opened on /dev/null in the mode that makes its use fail (input for writing, output
// and error for reading), so that no file of the run can take it and a lost standard output is still
// reported as one that cannot be written.
void occupyClosedStandardDescriptors();
