// cDAL: long fields, moved between blob columns and files in pieces, so that a large document never
// has to pass through the caller whole.
//
// The file holds exactly the field's content: binary content byte for byte, text content in the
// system's code page, which is UTF-8 here. Text files are read back as UTF-8 when they are
// well-formed UTF-8 (a leading byte order mark is dropped) and as Windows-1252 otherwise, so files
// written by older programs in the ANSI code page still load with their umlauts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "connector/data/cDAL.h"
#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HeldFiles.h"
#include "platform/os/OpenFile.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RegularFile.h"
#include "platform/text/TextFile.h"
#include "platform/text/Unicode.h"
#include "platform/text/Windows1252.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// Bytes (binary) or characters (text) per piece.
constexpr int32_t kPiece = 163840;

enum class Kind { Text, Binary, Other };

Kind kindOf(const ado::Field& f) {
    switch (f.Type()) {
        case ado::adLongVarChar:
        case ado::adLongVarWChar:
            return Kind::Text;
        case ado::adLongVarBinary:
            return Kind::Binary;
        default:
            return Kind::Other;
    }
}

ado::Field& fieldOf(const cDAL::FieldPtr& fld) {
    if (!fld) throw AutomationError::runtime(91);
    return *fld;
}

// Files opened by a caller's path (Windows or native form) for raw access.
struct RawFile {
    // The file of exactly that name, new and empty, in place of a file of that very name (a read-only
    // one too, and a link as a link). Its folders are looked up as usual, but a file whose name
    // differs only in case is another file and stays untouched. The name is never a pattern: "*"
    // and "?" are ordinary characters of file names here. A replaced file's permissions are kept
    // (the owner may read and write); a new file is the owner's only, as its content comes from a
    // database whose rows not everyone may read.
    static os::OpenFile replaceExactly(const std::string& name) {
        const std::string path = os::resolveParent(name);
        // Claimed from before the old file goes until the new one is closed (HeldFiles.h).
        os::FileClaim claim(os::FileClaim::Span::KeptOpen);
        claim.file(path);
        mode_t mode = S_IRUSR | S_IWUSR;
        bool keep = false;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (S_ISREG(st.st_mode)) {
                mode = (st.st_mode & 07777) | S_IRUSR | S_IWUSR;
                keep = true;
            }
            ::unlink(path.c_str());  // a failure shows in the creation that follows
        }
        os::OpenFile file =
            open(name, path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode, std::move(claim));
        if (keep) file.setMode(mode);
        return file;
    }
    static os::OpenFile openForReading(const std::string& name) {
        const std::string path = os::resolvePath(name);
        os::FileClaim claim(os::FileClaim::Span::KeptOpen);
        claim.file(path);
        return open(name, path, O_RDONLY, 0666, std::move(claim));
    }

    // Opens the file `claim` holds for the caller, who keeps it open (HeldFiles.h).
    static os::OpenFile open(const std::string& name, const std::string& path, int flags, mode_t mode,
                             os::FileClaim claim) {
        // Anything but a regular file (a folder, a FIFO, a device) is refused, never waited on.
        const int fd = os::openRegularFile(path, flags, mode);
        if (fd < 0) {
            const int err = errno;
            os::raiseErrno(err, name, err == ENOENT && !os::folderExists(os::folderPart(path)));
        }
        return os::OpenFile(fd, path, std::move(claim));
    }
};

size_t characterCount(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The bytes at the end of `bytes` that begin a UTF-8 sequence not yet complete (0 to 3).
size_t incompleteTail(std::string_view bytes) {
    const size_t limit = std::min<size_t>(bytes.size(), 3);
    for (size_t back = 1; back <= limit; ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
        size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True when the whole file is well-formed UTF-8; reads it piece by piece and rewinds it.
bool fileIsUtf8(os::OpenFile& file) {
    std::string carry;
    for (;;) {
        std::string piece = file.read(kPiece);
        if (piece.empty()) break;
        carry += piece;
        const size_t tail = incompleteTail(carry);
        if (!text::isValidUtf8(std::string_view(carry).substr(0, carry.size() - tail))) {
            file.rewind();
            return false;
        }
        carry.erase(0, carry.size() - tail);
    }
    file.rewind();
    return carry.empty();
}

// The text of one piece of a text file, with the bytes of a character cut at the end of the piece
// kept in `carry` for the next one.
std::string decodePiece(std::string bytes, bool utf8, std::string& carry) {
    if (!utf8) return text::fromWindows1252(bytes);
    bytes.insert(0, carry);
    const size_t tail = incompleteTail(bytes);
    carry.assign(bytes, bytes.size() - tail, tail);
    bytes.resize(bytes.size() - tail);
    return bytes;
}

// --- field to file ----------------------------------------------------------------------------------

// Whole pieces until the field answers Null or gives a short piece.
void writeChunksUntilNull(ado::Field& f, os::OpenFile& file, bool text) {
    for (;;) {
        Variant piece = f.GetChunk(kPiece);
        if (piece.isNull()) return;
        if (text) {
            const std::string& s = piece.stringRef();
            file.write(s);
            if (characterCount(s) < static_cast<size_t>(kPiece)) return;
        } else {
            const std::vector<uint8_t> bytes = piece.toBytes();
            file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (bytes.size() < static_cast<size_t>(kPiece)) return;
        }
    }
}

// `size` bytes (characters) in pieces. A field that holds less than the caller announced ends the
// file early rather than failing: what it has is all written.
void writeChunks(ado::Field& f, os::OpenFile& file, int32_t size, bool text) {
    int32_t written = 0;
    while (written < size) {
        const int32_t n = size - written >= kPiece ? kPiece : size - written;
        written += n;
        Variant piece = f.GetChunk(n);
        if (piece.isNull()) return;
        if (text) {
            file.write(piece.stringRef());
        } else {
            const std::vector<uint8_t> bytes = piece.toBytes();
            file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
    }
}

void writeWhole(ado::Field& f, os::OpenFile& file, bool text) {
    Variant value = f.Value();
    if (value.isNull()) throw AutomationError::runtime(94);
    if (text) {
        file.write(value.toString());
    } else {
        const std::vector<uint8_t> bytes = value.toBytes();
        file.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
}

// --- file to field ----------------------------------------------------------------------------------

Variant bytesOf(const std::string& s) {
    return Variant(std::vector<uint8_t>(s.begin(), s.end()));
}

void appendBinaryChunks(os::OpenFile& file, ado::Field& f, int64_t length, int64_t pieceSize) {
    int64_t done = 0;
    while (done < length) {
        const int64_t n = std::min(length - done, pieceSize);
        std::string piece = file.read(static_cast<size_t>(n));
        // The file shrank while it was read: what is there is all there is.
        if (piece.empty()) return;
        done += n;
        f.AppendChunk(bytesOf(piece));
    }
}

void appendTextChunks(os::OpenFile& file, ado::Field& f, int64_t length, int64_t pieceSize) {
    const bool utf8 = fileIsUtf8(file);
    std::string carry;
    int64_t done = 0;
    while (done < length) {
        const int64_t n = std::min(length - done, pieceSize);
        std::string piece = file.read(static_cast<size_t>(n));
        if (piece.empty()) break;
        if (done == 0 && utf8 && std::string_view(piece).starts_with(kByteOrderMark)) piece.erase(0, 3);
        done += n;
        std::string text = decodePiece(std::move(piece), utf8, carry);
        if (!text.empty()) f.AppendChunk(Variant(std::move(text)));
    }
}

}  // namespace

void cDAL::BlobToFile(FieldPtr& fld, const std::string& FName, int32_t& FieldSize, int32_t& Threshold) {
    fieldOf(fld);
    os::OpenFile file = RawFile::replaceExactly(FName);
    BlobToOpenFile(fld, file, FieldSize, Threshold);
    file.close();
}

void cDAL::BlobToOpenFile(FieldPtr& fld, os::OpenFile& file, int32_t FieldSize, int32_t Threshold) {
    ado::Field& f = fieldOf(fld);
    const Kind kind = kindOf(f);
    if (kind != Kind::Other) {
        const bool text = kind == Kind::Text;
        if (FieldSize == -1)
            writeChunksUntilNull(f, file, text);
        else if (FieldSize > Threshold)
            writeChunks(f, file, FieldSize, text);
        else
            writeWhole(f, file, text);
    }
}

void cDAL::FileToBlobSlow(const std::string& FName, FieldPtr& fld, int32_t& Threshold) {
    ado::Field& f = fieldOf(fld);
    os::OpenFile file = RawFile::openForReading(FName);
    const int64_t length = file.length();
    f.setValue(Variant::null());
    switch (kindOf(f)) {
        case Kind::Text:
            if (length <= Threshold)
                f.setValue(Variant(text::decodeText(file.read(static_cast<size_t>(length))).content));
            else
                appendTextChunks(file, f, length, kPiece);
            break;
        case Kind::Binary:
            if (length <= Threshold)
                f.setValue(bytesOf(file.read(static_cast<size_t>(length))));
            else
                appendBinaryChunks(file, f, length, kPiece);
            break;
        case Kind::Other:
            break;
    }
    file.close();
}

void cDAL::FileToBlob(const std::string& FileName, FieldPtr& fld, int32_t& ChunkSize) {
    ado::Field& f = fieldOf(fld);
    if (!(f.Attributes() & ado::adFldLong))
        throw AutomationError(1001, "cDAL.FileToBlob", "Field doesn't support the GetChunk method.");
    // A piece size below 1 would never finish the file.
    if (ChunkSize < 1) throw AutomationError::runtime(5, "cDAL.FileToBlob");
    os::OpenFile file = RawFile::openForReading(FileName);
    OpenFileToBlob(file, fld, ChunkSize);
    file.close();
}

void cDAL::OpenFileToBlob(os::OpenFile& file, FieldPtr& fld, int32_t ChunkSize) {
    ado::Field& f = fieldOf(fld);
    if (!(f.Attributes() & ado::adFldLong))
        throw AutomationError(1001, "cDAL.FileToBlob", "Field doesn't support the GetChunk method.");
    if (ChunkSize < 1) throw AutomationError::runtime(5, "cDAL.FileToBlob");
    file.rewind();
    f.setValue(Variant::null());
    // A text column takes the file's text (decoded as FileToBlobSlow decodes it), so that its pieces
    // never split a character.
    if (kindOf(f) == Kind::Text)
        appendTextChunks(file, f, file.length(), ChunkSize);
    else
        appendBinaryChunks(file, f, file.length(), ChunkSize);
}

}  // namespace kx::connector
