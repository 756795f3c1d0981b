// The owner of a C stream the library opens for itself: closed however the
// function that opened it leaves.
#pragma once

#include <cstdio>
#include <memory>

namespace zudiri {

struct FileCloser {
  void operator()(std::FILE *stream) const noexcept { std::fclose(stream); }
};

using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace zudiri
