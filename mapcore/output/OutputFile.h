#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "mapcore/output/DescriptorBuffer.h"
#include "mapcore/output/FilesBeingWritten.h"
#include "mapcore/output/WriteFailure.h"

// One output file: its stream, its buffer and its record among the files being written. An existing regular
// file is rewritten in place, so that it keeps its mode, owner and links; any other path (a new file, a FIFO,
// a device, a link to one) is created or written as it is. The object stays where it was made, since the
// list of files being written points at it.
class OutputFile {
public:
    // Opens path for writing. When it cannot be opened, openFailureText and the path are printed and, under
    // WriteFailure::EndsRun, the run ends; otherwise the file is not open. A lack of memory throws
    // std::bad_alloc, with the file untouched. A FIFO is waited for until a reader opens it, and a file that
    // another process holds a lease on until the lease is given up.
    OutputFile(std::string path, std::string_view openFailureText, WriteFailure onFailure);

    // A file still open here is cut off (the writer is left by an exception): it is removed as
    // removeCutOffFile says.
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return record_.descriptor >= 0; }
    std::ostream& stream() { return stream_; }

    // Closes the file and tells whether it is complete: every write and the close succeeded. A file that is
    // not complete is removed as removeCutOffFile says, and "Can not write output file " and the path are
    // printed; under WriteFailure::EndsRun the run ends. False for a file that is not open.
    bool close();

private:
    void open();
    void cutAndList(int descriptor);

    FileBeingWritten record_;
    DescriptorBuffer buffer_;
    std::ostream stream_;
    WriteFailure onFailure_;
};
