// The file object: one C stream behind a table of operations. The
// operations reach one another through the slots (Read asks IsEOF, ReadAll
// asks GetSize...), so a caller who replaces a slot changes what is built
// on it.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ascii.h"
#include "common/paths.h"
#include "common/retry.h"
#include "sys/sys.h"
#include "zudiri.h"

namespace {

// Opening retries while the file is busy, for the file functions' ten
// seconds: 100 attempts, 100 ms apart.
constexpr int kOpenAttempts = 10 * zudiri::kAttemptsPerSecond;
// Find compares the text after its first character through a window of
// this many bytes; longer texts are refused.
constexpr size_t kFindWindow = 256;

bool is_open(const ZoFile *file) noexcept { return file != nullptr && file->stream != nullptr; }

int32_t not_open() noexcept {
  errno = EBADF;
  return -1;
}

int32_t Open(ZoFile *file, const char *name, const char *mode) {
  if (file == nullptr) return not_open();
  if (file->stream != nullptr) {
    // A switch to another file, not a Close: the old file is never removed
    // here and the read buffer stays.
    std::fclose(file->stream);
    file->stream = nullptr;
  }
  if (!zudiri::usable_path(name, sizeof file->path)) return -1;
  if (zoIsEmptyString(mode) == 0) {
    errno = EINVAL;
    return -1;
  }
  size_t length = std::strlen(name);
  int error = zudiri::retry_while_busy(
      kOpenAttempts, [&] { return zudiri::sys::open_stream(name, mode, &file->stream); });
  if (error != 0) return -1;
  std::memcpy(file->path, name, length + 1);
  return 0;
}

int32_t Close(ZoFile *file) {
  if (file == nullptr) return 0;
  int32_t result = 0;
  int cause = 0;
  if (file->stream != nullptr) {
    // The close writes what the stream still buffers: its failure is data
    // lost, which the caller must hear of.
    if (std::fclose(file->stream) != 0) {
      result = -1;
      cause = errno != 0 ? errno : EIO;
    }
    file->stream = nullptr;
    if (file->deleteOnClose != 0) zoRemoveFile(file->path, 10);
  }
  zoFreeString(&file->readBuffer);
  if (result != 0) errno = cause;
  return result;
}

int32_t IsEOF(ZoFile *file) {
  if (!is_open(file)) return 0;
  return std::feof(file->stream) != 0 ? 1 : 0;
}

int32_t Read(ZoFile *file, void *buffer, int32_t count) {
  if (!is_open(file)) return not_open();
  if (file->IsEOF(file) != 0) return -1;
  if (buffer == nullptr || count < 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), file->stream));
}

char *Gets(ZoFile *file, char *buffer, int32_t size) {
  if (!is_open(file)) {
    not_open();
    return nullptr;
  }
  if (buffer == nullptr || size <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (file->IsEOF(file) != 0) return nullptr;
  return std::fgets(buffer, size, file->stream);
}

const char *ReadAll(ZoFile *file) {
  if (!is_open(file)) {
    not_open();
    return nullptr;
  }
  int32_t size = file->GetSize(file);
  if (size <= 0) return nullptr;
  zoFreeString(&file->readBuffer);
  file->readBuffer = zoNewString(static_cast<uint32_t>(size));
  if (file->readBuffer == nullptr) return nullptr;
  // The count is not examined: a short read gives a shorter text, the rest
  // of the buffer being zeros.
  [[maybe_unused]] size_t got =
      std::fread(file->readBuffer, 1, static_cast<size_t>(size), file->stream);
  return file->readBuffer;
}

int32_t Puts(ZoFile *file, const char *text) {
  if (!is_open(file)) return not_open();
  if (zoIsEmptyString(text) == 0) return 0;
  return static_cast<int32_t>(std::fwrite(text, 1, std::strlen(text), file->stream));
}

int32_t Write(ZoFile *file, const void *data, int32_t count) {
  if (!is_open(file)) return not_open();
  if (count < 0 || (data == nullptr && count > 0)) {
    errno = EINVAL;
    return -1;
  }
  if (count == 0) return 0;
  return static_cast<int32_t>(std::fwrite(data, 1, static_cast<size_t>(count), file->stream));
}

int32_t PutLine(ZoFile *file, const char *text) {
  int32_t written = file->Puts(file, text);
  if (written == -1) return -1;
  if (zoIsEmptyString(text) != 0 && text[std::strlen(text) - 1] == '\n') return written;
  // The line end is these two bytes whatever the open mode.
  int32_t end = file->Puts(file, "\r\n");
  return end < 0 ? written : written + end;
}

int32_t Printf(ZoFile *file, const char *format, ...) {
  if (!is_open(file)) return not_open();
  if (format == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Formatted by the library's one printf runtime, as every other text is,
  // then written as it came out (a %c of 0 included).
  va_list args;
  va_start(args, format);
  int length = zudiri::sys::formatted_length(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    try {
      text.resize(static_cast<size_t>(length) + 1);
    } catch (...) {
      va_end(args);
      errno = ENOMEM;
      return -1;
    }
    length = zudiri::sys::formatted_length(text.data(), text.size(), format, args);
  }
  va_end(args);
  if (length < 0) return -1;
  if (std::fwrite(text.data(), 1, static_cast<size_t>(length), file->stream) !=
      static_cast<size_t>(length))
    return -1;
  return length;
}

int32_t PutChar(ZoFile *file, int32_t character) {
  if (!is_open(file)) return not_open();
  return std::fputc(character, file->stream);
}

int32_t GetChar(ZoFile *file) {
  if (!is_open(file)) return not_open();
  if (file->IsEOF(file) != 0) return -1;
  return std::fgetc(file->stream);
}

int32_t Tell(ZoFile *file) {
  if (!is_open(file)) return not_open();
  long position = std::ftell(file->stream);
  if (position > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(position);
}

int32_t Seek(ZoFile *file, int32_t offset, int32_t origin) {
  if (!is_open(file)) return not_open();
  return std::fseek(file->stream, offset, origin);
}

int32_t Find(ZoFile *file, const char *text) {
  if (!is_open(file)) return not_open();
  if (zoIsEmptyString(text) == 0) {
    errno = EINVAL;
    return -1;
  }
  size_t length = std::strlen(text);
  if (length - 1 > kFindWindow) {
    errno = EINVAL;
    return -1;
  }
  int32_t start = file->Tell(file);
  if (start < 0) return -1;
  int32_t found = start;
  unsigned char window[kFindWindow];
  for (int32_t c = file->GetChar(file); c != -1; c = file->GetChar(file)) {
    if (zudiri::ascii_upper(static_cast<char>(c)) != zudiri::ascii_upper(text[0])) continue;
    int32_t candidate = file->Tell(file);
    if (length <= 1) {
      found = candidate;
      break;
    }
    int32_t rest = static_cast<int32_t>(length - 1);
    if (file->Read(file, window, rest) == rest) {
      int32_t i = 0;
      while (i < rest && zudiri::ascii_upper(window[i]) == zudiri::ascii_upper(text[i + 1])) ++i;
      if (i == rest) {
        found = candidate;
        break;
      }
    }
    // Back to just after the candidate, so overlapping candidates are tried.
    file->Seek(file, candidate, SEEK_SET);
  }
  file->Seek(file, start, SEEK_SET);
  return found - start - 1;
}

int32_t Flush(ZoFile *file) {
  if (!is_open(file)) return not_open();
  return std::fflush(file->stream);
}

int32_t SeekToBegin(ZoFile *file) { return file->Seek(file, 0, SEEK_SET); }

int32_t SeekToEnd(ZoFile *file) { return file->Seek(file, 0, SEEK_END); }

int32_t GetFileNo(ZoFile *file) {
  if (!is_open(file)) return not_open();
  return zudiri::sys::stream_descriptor(file->stream);
}

int32_t GetSize(ZoFile *file) {
  int32_t descriptor = file->GetFileNo(file);
  if (descriptor < 0) return -1;
  int64_t size = 0;
  if (zudiri::sys::descriptor_size(descriptor, &size) != 0) return -1;
  // The count is 32-bit: a larger file has no size this can tell.
  if (size > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(size);
}

}  // namespace

extern "C" {

int32_t zoInitFile(ZoFile *file, const char *name, const char *mode) {
  if (file == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (zoIsEmptyString(name) == 0) {
    errno = ENOENT;
    return -1;
  }
  file->stream = nullptr;
  file->readBuffer = nullptr;
  file->deleteOnClose = 0;
  file->Open = Open;
  file->Close = Close;
  file->Read = Read;
  file->Gets = Gets;
  file->ReadAll = ReadAll;
  file->Puts = Puts;
  file->Write = Write;
  file->PutLine = PutLine;
  file->Printf = Printf;
  file->PutChar = PutChar;
  file->GetChar = GetChar;
  file->Find = Find;
  file->Flush = Flush;
  file->Seek = Seek;
  file->SeekToBegin = SeekToBegin;
  file->SeekToEnd = SeekToEnd;
  file->GetSize = GetSize;
  file->Tell = Tell;
  file->GetFileNo = GetFileNo;
  file->IsEOF = IsEOF;
  return file->Open(file, name, mode);
}

ZoFile *zoNewFile(const char *name, const char *mode) {
  if (zoIsEmptyString(name) == 0) {
    errno = ENOENT;
    return nullptr;
  }
  auto *file = static_cast<ZoFile *>(std::calloc(1, sizeof(ZoFile)));
  if (file == nullptr) return nullptr;
  if (zoInitFile(file, name, mode) != 0) {
    int error = errno;
    std::free(file);
    errno = error;
    return nullptr;
  }
  return file;
}

void zoFreeFile(ZoFile **file) {
  if (file == nullptr || *file == nullptr) return;
  (*file)->Close(*file);
  std::free(*file);
  *file = nullptr;
}

}  // extern "C"
