// The in-memory input of the mesh readers and its scanf-like text scanning.
//
// Files are read whole with a few large read() calls and parsed from
// memory.  Numbers are converted with std::from_chars (correctly rounded,
// locale-free, like strtof in the C locale); the rare forms it does not
// take (hexadecimal floats, results out of float range) fall back to
// strtof on a copy of the token.
#include "mesh/io/mesh_io.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>

#include <sys/stat.h>

// [names]

bool begins_with(const char *s, const char *prefix)
{
    if (!s || !prefix)
        return false;
    for (; *prefix; s++, prefix++)
        if (std::tolower((unsigned char)*s) != std::tolower((unsigned char)*prefix))
            return false;
    return true;
}

bool ends_with(const char *s, const char *suffix)
{
    if (!s || !suffix)
        return false;
    size_t ls = strlen(s), lx = strlen(suffix);
    return lx <= ls && begins_with(s + ls - lx, suffix);
}

// [input]

const unsigned char MeshInput::no_bytes_[1] = {0};

void MeshInput::assign(const void *bytes, size_t n)
{
    owned_.reset(new unsigned char[n ? n : 1]);
    if (n)
        std::memcpy(owned_.get(), bytes, n);
    capacity_ = n;
    data_ = owned_.get();
    size_ = n;
    pos_ = 0;
    file_ = nullptr;
    error_ = 0;
}

bool MeshInput::grow_to(size_t capacity)
{
    if (capacity <= capacity_)
        return true;
    std::unique_ptr<unsigned char[]> bigger(new unsigned char[capacity]);
    if (size_)
        std::memcpy(bigger.get(), data_, size_);
    owned_ = std::move(bigger);
    data_ = owned_.get();
    capacity_ = capacity;
    return true;
}

bool MeshInput::read_some()
{
    if (size_ == capacity_)
        grow_to(capacity_ < 65536 ? 65536 : capacity_ * 2);
    errno = 0;
    size_t got = fread(owned_.get() + size_, 1, capacity_ - size_, file_);
    size_ += got;
    if (got > 0)
        return true;
    if (ferror(file_))
        error_ = errno ? errno : EIO;
    file_ = nullptr;
    return false;
}

void MeshInput::open_file(FILE *f, bool regular_file)
{
    owned_.reset();
    data_ = no_bytes_;
    capacity_ = size_ = pos_ = 0;
    error_ = 0;
    file_ = f;
    struct stat st;
    if (regular_file && fstat(fileno(f), &st) == 0 && st.st_size > 0) {
        // One byte more than the file, so that the second read already
        // meets the end; a file that grows meanwhile is still read whole.
        grow_to(size_t(st.st_size) + 1);
        load_rest();
        return;
    }
    if (!regular_file) {
        // Only the first byte: a stream that never names a format is not
        // read any further.
        grow_to(65536);
        int c = getc(f);
        if (c == EOF) {
            if (ferror(f))
                error_ = errno ? errno : EIO;
            file_ = nullptr;
            return;
        }
        owned_[size_++] = (unsigned char)c;
        return;
    }
    load_rest();
}

bool MeshInput::load_rest()
{
    while (file_)
        read_some();
    return error_ == 0;
}

bool MeshInput::read(void *dst, size_t n)
{
    if (n > remaining()) {
        pos_ = size_;
        return false;
    }
    if (n)
        std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
}

bool MeshInput::skip(size_t n)
{
    if (n > remaining()) {
        pos_ = size_;
        return false;
    }
    pos_ += n;
    return true;
}

bool MeshInput::next_line(const char *&b, const char *&e, size_t cap)
{
    if (pos_ >= size_ || cap < 2)
        return false;
    const char *s = reinterpret_cast<const char *>(data_ + pos_);
    size_t n = remaining() < cap - 1 ? remaining() : cap - 1;
    const void *nl = std::memchr(s, '\n', n);
    if (nl)
        n = size_t(static_cast<const char *>(nl) - s) + 1;
    pos_ += n;
    b = s;
    const void *zero = std::memchr(s, '\0', n);
    e = zero ? static_cast<const char *>(zero) : s + n;
    return true;
}

bool MeshInput::get_line(char *buf, size_t cap)
{
    size_t start = pos_;
    const char *b, *e;
    if (!next_line(b, e, cap))
        return false;
    size_t n = pos_ - start;   // the whole line, zero bytes included
    std::memcpy(buf, data_ + start, n);
    buf[n] = '\0';
    return true;
}

void MeshInput::skip_space()
{
    while (pos_ < size_ && is_space_char(data_[pos_]))
        pos_++;
}

bool MeshInput::scan_float(float &x)
{
    const char *p = text_cur();
    bool ok = parse_float(p, text_end(), x);
    set_text_cur(p);
    return ok;
}

bool MeshInput::scan_int(int &x)
{
    const char *p = text_cur();
    bool ok = parse_int(p, text_end(), x);
    set_text_cur(p);
    return ok;
}

void MeshInput::skip_word()
{
    skip_space();
    while (pos_ < size_ && !is_space_char(data_[pos_]))
        pos_++;
}

bool MeshInput::scan_word(char *buf, size_t cap)
{
    skip_space();
    size_t n = 0;
    while (pos_ < size_ && n + 1 < cap && !is_space_char(data_[pos_]))
        buf[n++] = char(data_[pos_++]);
    buf[n] = '\0';
    return n > 0;
}

// [text scanning]

const char *skip_space(const char *p, const char *e)
{
    while (p < e && is_space_char((unsigned char)*p))
        p++;
    return p;
}

namespace {

// strtof on a bounded copy of [b, e) (the token is not zero-terminated in
// the input).  Returns the number of characters used.
size_t strtof_copy(const char *b, const char *e, float &x)
{
    std::string token(b, size_t(e - b));
    char *stop = nullptr;
    errno = 0;
    x = std::strtof(token.c_str(), &stop);
    return size_t(stop - token.c_str());
}

bool is_hex_prefix(const char *p, const char *e)
{
    if (p < e && *p == '-')
        p++;
    return e - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

} // namespace

bool parse_float(const char *&p, const char *e, float &x)
{
    const char *s = skip_space(p, e);
    p = s;
    if (s == e)
        return false;
    const char *t = s;
    if (*t == '+') {
        t++;
        if (t == e || *t == '-' || *t == '+')
            return false;
    }
    if (is_hex_prefix(t, e)) {
        const char *w = t;
        while (w < e && !is_space_char((unsigned char)*w))
            w++;
        size_t used = strtof_copy(t, w, x);
        if (used == 0)
            return false;
        p = t + used;
        return true;
    }
    std::from_chars_result r = std::from_chars(t, e, x, std::chars_format::general);
    if (r.ec == std::errc()) {
        p = r.ptr;
        return true;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow to infinity or underflow to a subnormal or zero, as
        // strtof rounds them.
        size_t used = strtof_copy(t, r.ptr, x);
        p = t + used;
        return used > 0;
    }
    return false;
}

bool parse_int(const char *&p, const char *e, int &x, bool *overflow)
{
    if (overflow)
        *overflow = false;
    const char *s = skip_space(p, e);
    p = s;
    bool negative = false;
    if (s < e && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        s++;
    }
    const char *digits = s;
    long long v = 0;
    bool big = false;
    while (s < e && *s >= '0' && *s <= '9') {
        if (!big) {
            v = v * 10 + (*s - '0');
            if (v > 2147483648LL)
                big = true;
        }
        s++;
    }
    if (s == digits)
        return false;
    if (negative)
        v = -v;
    if (big || v > INT_MAX || v < INT_MIN) {
        if (overflow)
            *overflow = true;
        p = s;
        return false;
    }
    x = int(v);
    p = s;
    return true;
}
