// The in-memory input of the mesh readers and its scanf-like text scanning.
//
// Files are read whole with a few large read() calls into memory of our
// own and parsed from there.  (A mapping of the file would save the copy,
// but a file that another process truncates meanwhile would then kill the
// reader with SIGBUS.)  Numbers are converted with std::from_chars
// (correctly rounded, locale-free, like strtof in the C locale); the rare
// forms it does not take (hexadecimal floats, results out of float range)
// fall back to strtof on a copy of the token.
#include "mesh/io/mesh_io.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>

#include <sys/mman.h>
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

namespace {

// Large buffers are mapped memory asking for huge pages: filling fresh
// memory page by page otherwise costs as much as the read itself.
const size_t large_buffer = size_t(1) << 21;

unsigned char *allocate(size_t bytes)
{
    if (bytes < large_buffer)
        return new (std::nothrow) unsigned char[bytes];
    void *m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    madvise(m, bytes, MADV_HUGEPAGE);
    return static_cast<unsigned char *>(m);
}

void deallocate(unsigned char *p, size_t bytes)
{
    if (bytes < large_buffer)
        delete[] p;
    else if (p)
        munmap(p, bytes);
}

} // namespace

void MeshInput::release()
{
    deallocate(owned_, capacity_);
    owned_ = nullptr;
    data_ = no_bytes_;
    capacity_ = size_ = pos_ = 0;
}

void MeshInput::assign(const void *bytes, size_t n)
{
    release();
    file_ = nullptr;
    error_ = 0;
    if (!grow_to(n ? n : 1))
        return;
    if (n)
        std::memcpy(owned_, bytes, n);
    size_ = n;
}

bool MeshInput::grow_to(size_t capacity)
{
    if (capacity <= capacity_)
        return true;
    // A size taken from the file system may be more than memory holds.
    unsigned char *bigger = allocate(capacity);
    if (!bigger) {
        error_ = ENOMEM;
        file_ = nullptr;
        return false;
    }
    if (size_)
        std::memcpy(bigger, data_, size_);
    deallocate(owned_, capacity_);
    owned_ = bigger;
    data_ = owned_;
    capacity_ = capacity;
    return true;
}

bool MeshInput::read_some()
{
    if (size_ == capacity_ && !grow_to(capacity_ < 65536 ? 65536 : capacity_ * 2))
        return false;
    errno = 0;
    size_t got = fread(owned_ + size_, 1, capacity_ - size_, file_);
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
    release();
    error_ = 0;
    file_ = f;
    struct stat st;
    if (regular_file && fstat(fileno(f), &st) == 0 && st.st_size > 0) {
        // One byte more than the file, so that the second read already
        // meets the end; a file that grows meanwhile is still read whole.
        if (grow_to(size_t(st.st_size) + 1))
            load_rest();
        return;
    }
    if (!regular_file) {
        // Only the first byte: a stream that never names a format is not
        // read any further.
        if (!grow_to(65536))
            return;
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
    size_t n = pos_ - start; // the whole line, zero bytes included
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

const float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Plain decimals ("-12.375") with a mantissa below 2^24 and at most 10
// decimals: both the mantissa and the power of ten are exact floats, so one
// correctly rounded division gives exactly what strtof gives.  Anything
// else (exponents, long mantissas, words) is left to the general path.
bool fast_decimal(const char *t, const char *e, float &x, const char *&end)
{
    const char *q = t;
    bool negative = q < e && *q == '-';
    q += negative;
    uint32_t m = 0;
    int digits = 0, significant = 0, decimals = 0;
    for (; q < e && unsigned(*q - '0') < 10; q++, digits++) {
        m = m * 10 + uint32_t(*q - '0');
        significant += m != 0;
    }
    if (q < e && *q == '.') {
        for (q++; q < e && unsigned(*q - '0') < 10; q++, digits++) {
            m = m * 10 + uint32_t(*q - '0');
            significant += m != 0;
            if (significant > 8 || ++decimals > 10)
                return false;
        }
    }
    if (digits == 0 || significant > 8 || m > (1u << 24) || (q < e && (*q == 'e' || *q == 'E')))
        return false;
    float v = float(m) / powers_of_ten[decimals];
    x = negative ? -v : v;
    end = q;
    return true;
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
    if (fast_decimal(t, e, x, p))
        return true;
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

bool parse_int_slow(const char *&p, const char *e, int &x, bool *overflow)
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
