/* The file object: a file written, searched and read back through the
 * object's slots, and a scratch file in a record of the caller's own that
 * goes away when it is closed. Works in a private temporary folder it
 * removes again; returns 0 when every result is the one expected. */
#include <stdio.h>
#include <string.h>
#include <zudiri.h>

static int failed(const char *what) {
  fprintf(stderr, "file_object: unexpected result of %s\n", what);
  return 1;
}

/* dir/name into out (ZO_MAX_PATH bytes); -1 when it would not fit. */
static int join(char *out, const char *dir, const char *name) {
  int n = snprintf(out, ZO_MAX_PATH, "%s/%s", dir, name);
  return n > 0 && n < ZO_MAX_PATH ? 0 : -1;
}

/* Writes 42 bytes through the writing slots. */
static int write_all(ZoFile *file) {
  //! [Puts]
  if (file->Puts(file, "name: ZuDiri\n") != 13) return failed("Puts");
  //! [Puts]
  //! [Write]
  if (file->Write(file, "level=3\n", 8) != 8) return failed("Write");
  //! [Write]
  //! [PutLine]
  /* Adds "\r\n" whatever the system: 11 bytes. */
  if (file->PutLine(file, "status ok") != 11) return failed("PutLine");
  //! [PutLine]
  //! [Printf]
  if (file->Printf(file, "%s=%d\n", "count", 42) != 9) return failed("Printf");
  //! [Printf]
  //! [PutChar]
  if (file->PutChar(file, '#') != '#') return failed("PutChar");
  //! [PutChar]
  //! [Flush]
  if (file->Flush(file) != 0) return failed("Flush"); /* now the system has every byte */
  //! [Flush]
  return 0;
}

static int read_back(ZoFile *file) {
  char line[64], bytes[8];
  const char *all;
  //! [GetSize]
  if (file->GetSize(file) != 42) return failed("GetSize");
  //! [GetSize]
  //! [SeekToBegin]
  if (file->SeekToBegin(file) != 0) return failed("SeekToBegin");
  //! [SeekToBegin]
  //! [Gets]
  if (file->Gets(file, line, sizeof line) == NULL || strcmp(line, "name: ZuDiri\n") != 0)
    return failed("Gets");
  //! [Gets]
  //! [Read]
  if (file->Read(file, bytes, 8) != 8 || memcmp(bytes, "level=3\n", 8) != 0) return failed("Read");
  //! [Read]
  //! [GetChar]
  if (file->GetChar(file) != 's') return failed("GetChar");
  //! [GetChar]
  //! [Find]
  /* "count" starts 10 bytes further on; the position stays at 22. */
  if (file->Find(file, "COUNT") != 10) return failed("Find");
  //! [Find]
  //! [Tell]
  if (file->Tell(file) != 22) return failed("Tell");
  //! [Tell]
  //! [Seek]
  if (file->Seek(file, -1, SEEK_END) != 0 || file->GetChar(file) != '#') return failed("Seek");
  //! [Seek]
  //! [IsEOF]
  /* The end shows only once a read has reached it; IsEOF answers 1 then. */
  if (file->IsEOF(file) != 0 || file->GetChar(file) != -1 || file->IsEOF(file) != 1)
    return failed("IsEOF");
  //! [IsEOF]
  //! [SeekToEnd]
  if (file->SeekToEnd(file) != 0 || file->Tell(file) != 42) return failed("SeekToEnd");
  //! [SeekToEnd]
  //! [ReadAll]
  file->SeekToBegin(file);   /* ReadAll reads from the current position */
  all = file->ReadAll(file); /* the object's buffer: not to be released */
  //! [ReadAll]
  if (all == NULL || strlen(all) != 42 || strncmp(all + 32, "count=42\n#", 10) != 0)
    return failed("ReadAll");
  //! [GetFileNo]
  if (file->GetFileNo(file) < 0) return failed("GetFileNo"); /* the stream's: never closed here */
  //! [GetFileNo]
  return 0;
}

static int object_on_the_heap(const char *path) {
  int result;
  //! [zoNewFile]
  ZoFile *file = zoNewFile(path, "w+b"); /* created, or emptied if it exists */
  if (file == NULL) {
    perror(path);
    return 1;
  }
  //! [zoNewFile]
  result = write_all(file);
  if (result == 0) result = read_back(file);
  //! [Open]
  /* Switches the object to another file (here the same one, read-only). */
  if (result == 0 && (file->Open(file, path, "rb") != 0 || file->GetChar(file) != 'n'))
    result = failed("Open");
  //! [Open]
  //! [zoFreeFile]
  zoFreeFile(&file); /* closes the file and releases the object */
  //! [zoFreeFile]
  if (file != NULL && result == 0) result = failed("zoFreeFile");
  return result;
}

static int record_of_our_own(const char *path) {
  //! [zoInitFile]
  ZoFile scratch;
  if (zoInitFile(&scratch, path, "w+b") != 0) {
    perror(path);
    return 1;
  }
  scratch.deleteOnClose = 1; /* a scratch file: gone when closed */
  //! [zoInitFile]
  if (scratch.PutLine(&scratch, "temporary") != 11) {
    scratch.Close(&scratch);
    return failed("PutLine");
  }
  //! [Close]
  scratch.Close(&scratch); /* closes, removes the file, keeps the record */
  //! [Close]
  if (scratch.stream != NULL || zoIsFileExist(path) == 0) return failed("Close");
  return 0;
}

int main(void) {
  char dir[ZO_MAX_PATH], path[ZO_MAX_PATH], scratch[ZO_MAX_PATH];
  int result;
  /* A fresh folder of our own under the system's temporary folder. */
  if (zoGetTempName(NULL, "dir", dir) == NULL || zoIsFileExist(dir) == 0 ||
      zoCreateDirectory(dir) != 0)
    return failed("making a temporary folder");
  result = join(path, dir, "object.txt") != 0 || join(scratch, dir, "scratch.tmp") != 0;
  if (result != 0) result = failed("joining paths");
  if (result == 0) result = object_on_the_heap(path);
  if (result == 0) result = record_of_our_own(scratch);
  if (zoRemoveDirectory(dir) != 0 && result == 0) result = failed("zoRemoveDirectory");
  return result;
}
