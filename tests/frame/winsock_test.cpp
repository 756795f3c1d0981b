// The sockets layer's counted start and stop.
#include <gtest/gtest.h>

#include "zudiri.h"

namespace {

TEST(Exports, SocketStartsAreCounted) {
  // Loading started the layer once; balanced pairs of callers never stop it.
  EXPECT_EQ(zoInitWinSock(), 1);
  EXPECT_EQ(zoInitWinSock(), 1);
  zoFreeWinSock();
  zoFreeWinSock();
  EXPECT_EQ(zoInitWinSock(), 1);
  zoFreeWinSock();
}

}  // namespace
