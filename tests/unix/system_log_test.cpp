// The system log against a real rsyslogd listening on a socket of the
// test's own, reading back the fields the daemon stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/scratch_test.h"
#include "zudiri.h"

namespace fs = std::filesystem;

namespace {

// Fixed location of the daemon; SetUp skips every fixture test when no file is there.
constexpr const char *kDaemon = "/usr/sbin/rsyslogd";

// One stored line, split on '|' in the order the "fields" template writes them; message is read to
// the end of the line, so a '|' inside it stays in the message.
struct Record {
  std::string severity, facility, tag, program, procid, message;
};

class Rsyslog : public zudiri_test::ScratchTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kDaemon)) GTEST_SKIP() << "rsyslogd is not installed";
    // Each fixture test gets its own socket and output file under the scratch root.
    socket_ = dir_ / "log.sock";
    output_ = dir_ / "stored.log";
    // imuxsock with SysSock.Use off reads only the test's socket, not the host's log socket;
    // RateLimit.Interval 0 keeps bursts of records from being dropped; omfile writes every
    // facility and severity through the "fields" template.
    std::ofstream(dir_ / "rsyslog.conf")
        << "global(workDirectory=\"" << dir_.string() << "\")\n"
        << "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
        << "input(type=\"imuxsock\" Socket=\"" << socket_.string()
        << "\" RateLimit.Interval=\"0\")\n"
        << "template(name=\"fields\" type=\"string\" string=\"%syslogseverity-text%|"
           "%syslogfacility-text%|%syslogtag%|%programname%|%procid%|%msg%\\n\")\n"
        << "*.* action(type=\"omfile\" file=\"" << output_.string() << "\" template=\"fields\")\n";
    // start() returns only after the socket file exists, so the library is pointed at a live
    // listener.
    start();
    setenv("ZUDIRI_SYSLOG_SOCKET", socket_.c_str(), 1);
  }

  void TearDown() override {
    // Closes the log while the daemon still runs, so the next test begins with the log not opened,
    // as DefaultIdentityWhenNotOpen needs.
    zoCloseLog();
    unsetenv("ZUDIRI_SYSLOG_SOCKET");
    stop();
  }

  void start() {
    std::string conf = (dir_ / "rsyslog.conf").string();
    std::string pidfile = (dir_ / "rsyslogd.pid").string();
    // The child silences rsyslogd's output and runs it in the foreground (-n) with the test's
    // config and pidfile.
    daemon_ = fork();
    if (daemon_ == 0) {
      [[maybe_unused]] FILE *out = freopen("/dev/null", "w", stdout);
      [[maybe_unused]] FILE *err = freopen("/dev/null", "w", stderr);
      execl(kDaemon, kDaemon, "-n", "-f", conf.c_str(), "-i", pidfile.c_str(), nullptr);
      // _exit with 127 when exec fails skips atexit handlers and stdio flushing the child shares
      // with the parent test process.
      _exit(127);
    }
    ASSERT_GT(daemon_, 0);
    // Polls up to 1000 times 10 ms, about 10 seconds, for rsyslogd to create the socket.
    for (int i = 0; i < 1000 && !fs::exists(socket_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(socket_)) << "rsyslogd did not start";
  }

  void stop() {
    // A pid of -1 means not running, so TearDown after a test that already stopped the daemon does
    // nothing.
    if (daemon_ <= 0) return;
    kill(daemon_, SIGTERM);
    // Reaps the daemon so it has exited before a following start() binds the same socket path.
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
  }

  // Waits until the daemon has stored `count` records and answers them.
  std::vector<Record> stored(size_t count) {
    std::vector<Record> records;
    // Rereads the whole file on each pass, for up to about 10 seconds; it returns what it has even
    // when fewer than `count` arrived, so callers assert the size.
    for (int i = 0; i < 1000; ++i) {
      records.clear();
      std::ifstream in(output_);
      std::string line;
      while (std::getline(in, line)) {
        Record r;
        std::istringstream fields(line);
        std::getline(fields, r.severity, '|');
        std::getline(fields, r.facility, '|');
        std::getline(fields, r.tag, '|');
        std::getline(fields, r.program, '|');
        std::getline(fields, r.procid, '|');
        std::getline(fields, r.message);
        // %msg keeps the space that follows the tag; one leading space is dropped.
        if (!r.message.empty() && r.message[0] == ' ') r.message.erase(0, 1);
        records.push_back(r);
      }
      if (records.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return records;
  }

  // Prefix the library puts before every message; data(6) gives "[zudiri@32473 eventId=\"2000\"
  // category=\"6\"] ".
  static std::string data(int category) {
    return "[zudiri@32473 eventId=\"2000\" category=\"" + std::to_string(category) + "\"] ";
  }

  // Bound at construction to the scratch root, before SetUp reads it.
  const fs::path &dir_ = scratch_.root();
  fs::path socket_, output_;
  pid_t daemon_ = -1;
};

// Without zoOpenLog the records carry tag "zo-zevoru[pid]:", facility daemon and the process id.
TEST_F(Rsyslog, DefaultIdentityWhenNotOpen) {
  zoSysLog(6, "first %d", 1);
  zoSysLog(6, "second %s", "call");
  auto records = stored(2);
  ASSERT_EQ(records.size(), 2u);
  std::string pid = std::to_string(getpid());
  for (const Record &r : records) {
    EXPECT_EQ(r.severity, "info");
    EXPECT_EQ(r.facility, "daemon");
    EXPECT_EQ(r.tag, "zo-zevoru[" + pid + "]:");
    EXPECT_EQ(r.program, "zo-zevoru");
    EXPECT_EQ(r.procid, pid);
  }
  EXPECT_EQ(records[0].message, data(6) + "first 1");
  EXPECT_EQ(records[1].message, data(6) + "second call");
}

TEST_F(Rsyslog, SeverityFromPriorityAndCategoryAsGiven) {
  struct Case {
    int priority;
    const char *severity;
  };
  // Only 1, 3 and 6 map to err, warning and info; every other priority, 0, 7, 27 or -5, is stored
  // as warning, while the category keeps the raw number, such as category="-5".
  const Case cases[] = {{1, "err"},     {3, "warning"}, {6, "info"},    {27, "warning"},
                        {0, "warning"}, {7, "warning"}, {-5, "warning"}};
  for (const Case &c : cases) zoSysLog(c.priority, "priority %d", c.priority);
  auto records = stored(std::size(cases));
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(records[i].severity, cases[i].severity) << cases[i].priority;
    EXPECT_EQ(records[i].message,
              data(cases[i].priority) + "priority " + std::to_string(cases[i].priority));
  }
}

TEST_F(Rsyslog, IdentityOptionsReopenAndClose) {
  std::string pid = std::to_string(getpid());
  zoOpenLog("sched", 0, ZO_LOG_DAEMON);
  zoSysLog(6, "plain");
  // 16 << 3 is 128, the local0 facility; ZO_LOG_PID adds "[pid]" to the tag.
  zoOpenLog("sched", ZO_LOG_PID, 16 << 3);
  zoSysLog(6, "with pid");
  // A second open replaces the first ident, so only "second" shows.
  zoOpenLog("first", 0, ZO_LOG_DAEMON);
  zoOpenLog("second", 0, ZO_LOG_DAEMON);
  zoSysLog(1, "reopened");
  zoCloseLog();
  // After close, records fall back to the default identity.
  zoSysLog(6, "closed");
  auto records = stored(4);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].tag, "sched:");
  EXPECT_EQ(records[0].facility, "daemon");
  EXPECT_EQ(records[1].tag, "sched[" + pid + "]:");
  EXPECT_EQ(records[1].facility, "local0");
  EXPECT_EQ(records[2].tag, "second:");
  EXPECT_EQ(records[2].severity, "err");
  EXPECT_EQ(records[3].tag, "zo-zevoru[" + pid + "]:");
}

TEST_F(Rsyslog, MessageCutAt1023Characters) {
  // 2000 characters come back as the prefix plus 1023.
  std::string longer(2000, 'm');
  zoSysLog(6, "%s", longer.c_str());
  auto records = stored(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, data(6) + std::string(1023, 'm'));
}

TEST_F(Rsyslog, OpenLogFollowsARestartedDaemon) {
  zoOpenLog("steady", 0, ZO_LOG_DAEMON);
  zoSysLog(6, "before");
  ASSERT_EQ(stored(1).size(), 1u);
  // The output file keeps the first record, so record 1 is the one sent to the restarted daemon.
  stop();
  start();
  zoSysLog(6, "after");
  auto records = stored(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].tag, "steady:");
  EXPECT_EQ(records[1].message, data(6) + "after");
}

TEST(SystemLog, NoDaemonDropsQuietly) {
  // No fixture and no daemon: every call must return without failing the test, including a null
  // ident and facility 0.
  setenv("ZUDIRI_SYSLOG_SOCKET", "/nonexistent/zudiri/log.sock", 1);
  zoSysLog(6, "nobody listens");
  zoOpenLog("quiet", ZO_LOG_PID, ZO_LOG_DAEMON);
  zoSysLog(3, "still nobody");
  zoCloseLog();
  zoOpenLog(nullptr, 0, 0);
  zoSysLog(1, "%s", "x");
  zoCloseLog();
  unsetenv("ZUDIRI_SYSLOG_SOCKET");
  SUCCEED();
}

}  // namespace
