/* hcfilestream.h - a binary file stream opened through the portability
 * layer (sys_deps_root_Open), so that a thread's job root confines it like
 * every other file the workbench opens. Without a root it opens as the
 * standard file streams do: reading needs the file, writing creates or
 * empties it.
 */
#ifndef HCFILESTREAM_H
#define HCFILESTREAM_H

#include "sys_deps_root.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>
#include <memory>

class HCFileStream : public std::iostream {
public:
    /* std::ios::in reads; std::ios::out writes (emptying the file unless
     * std::ios::app is given). */
    HCFileStream(const char *path, std::ios::openmode mode) : std::iostream(nullptr)
    {
        int flags = (mode & std::ios::out) ? O_WRONLY | O_CREAT | ((mode & std::ios::app) ? O_APPEND : O_TRUNC)
                                           : O_RDONLY;
        if ((mode & std::ios::in) && (mode & std::ios::out))
            flags = (flags & ~O_WRONLY) | O_RDWR;
        int fd = path ? sys_deps_root_Open(path, flags | O_CLOEXEC, 0666) : -1;
        if (fd >= 0)
            buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, mode | std::ios::binary);
        init(buffer_.get());
        if (!buffer_)
            setstate(std::ios::failbit);
    }
    ~HCFileStream() override = default;
    HCFileStream(const HCFileStream &) = delete;
    HCFileStream &operator=(const HCFileStream &) = delete;

    bool is_open() const { return buffer_ && buffer_->is_open(); }
    /* Writes what is buffered and closes; a failure sets failbit. */
    void close()
    {
        if (buffer_ && !buffer_->close())
            setstate(std::ios::failbit);
    }

private:
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
};

#endif
