// The command line end to end: velvo-device-manager-cli in the manager's
// namespace beside simulated cameras, alone and beside browser mode.
#include <httplib.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "integration/netnsLab.h"
#include "support/testSupport.h"

namespace velvo {
namespace {

using nlohmann::json;
using testing::NetnsLab;

// Runs the command-line program inside the manager's network namespace beside simulated cameras on
// two links, and judges scan, list, set-ip, export and import only by exit status and the two
// outputs. SetUp builds the namespace, the links and a private data folder through XDG_DATA_HOME,
// so every program started afterwards shares one settings file. cli forks a child that execs "ip
// netns exec" with standard input read from a file and both outputs written to files, and returns
// them as a CliRun. The last test also starts browser mode and drives its page protocol over HTTP
// while the command line runs beside it.
struct CliRun {
  int status = -1;
  std::string out, err;
};

class CliLab : public ::testing::Test {
 protected:
  // The skip check comes first, because nothing else here can be built without namespaces; link
  // "a" then carries CLI1 and CLI2, link "b" carries CLI3.
  void SetUp() override {
    if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    lab_ = std::make_unique<NetnsLab>();
    mgr_ = lab_->AddNamespace("m");
    startCameras("a", "m1", "10.63.1", {"CLI1", "CLI2"});
    startCameras("b", "m2", "10.63.2", {"CLI3"});
    setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);  // inherited by the programs
  }

  // Cameras on a link of their own: the manager's side is PREFIX.1, the
  // cameras PREFIX.10 and up; each has the password "secret" and is blocked
  // after two wrong ones.
  void startCameras(const std::string& name, const std::string& mgrSide, const std::string& prefix,
                    const std::vector<std::string>& serials) {
    const std::string ns = lab_->AddNamespace(name);
    // The camera namespace's own end of the link is PREFIX.2; the cameras' addresses are set
    // inside it by the simulator.
    lab_->AddLink(mgr_, mgrSide, prefix + ".1/24", ns, name + "1", prefix + ".2/24");
    json cameras = json::array();
    for (size_t i = 0; i < serials.size(); ++i) {
      cameras.push_back({{"serial", serials[i]},
                         {"uniqueId", "UID-" + serials[i]},
                         {"ip", prefix + "." + std::to_string(10 + i)},
                         {"netmask", "255.255.255.0"},
                         {"name", "Cam " + serials[i]}});
    }
    const auto config = dir_.path() / (name + ".json");
    // The password and lockout settings apply to every camera in the file; two wrong attempts and
    // a 120-second block are what the blocking loop in the set-ip test depends on.
    std::ofstream(config) << json{{"password", "secret"}, {"lockoutAttempts", 2}, {"lockoutSeconds", 120},
                                  {"cameras", cameras}}
                                 .dump();
    std::string out;
    ASSERT_GT(lab_->Spawn(ns, {VELVO_CAMSIM_PATH, "--config", config.string(), "--assign-addresses", name + "1"},
                          "velvo-camsim ready", &out),
              0)
        << out;
  }

  std::filesystem::path settingsFile() const { return dir_.path() / "data/VelvoVavi/DeviceManagerSettings.json"; }

  // The command line in the manager's namespace, `input` on its standard
  // input (a file, so not a terminal), its two outputs apart.
  CliRun cli(const std::vector<std::string>& args, const std::string& input = "") {
    // The same three files serve every call, so each run replaces the previous run's input and
    // output.
    const auto in = dir_.path() / "stdin", out = dir_.path() / "stdout", err = dir_.path() / "stderr";
    std::ofstream(in) << input;
    // "ip netns exec" places only the child in the manager's namespace; this process stays where
    // it is.
    std::vector<std::string> argv = {"ip", "netns", "exec", mgr_, VELVO_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
      // Opened in the child after fork so the parent's descriptors are untouched; dup2 onto 0, 1
      // and 2 makes them standard input, output and error, and a regular file as input means the
      // program sees no terminal.
      const int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                          open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      for (int i = 0; i < 3; ++i) dup2(fds[i], i);
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      // execvp looks "ip" up on PATH; exit code 127 is reached only if the exec itself fails.
      execvp("ip", cargv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1, apart from the exit codes 0 to 4 that the tests
    // expect.
    return CliRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, velvo::testing::ReadFile(out),
               velvo::testing::ReadFile(err)};
  }

  // A set keeps neither order nor duplicates, so comparisons check which serials appear; counts
  // are checked separately.
  static std::set<std::string> serials(const json& records) {
    std::set<std::string> out;
    for (const auto& r : records) out.insert(r["SerialNumber"].get<std::string>());
    return out;
  }

  velvo::testing::TempDir dir_;
  std::unique_ptr<NetnsLab> lab_;
  std::string mgr_;
};

TEST_F(CliLab, ScanListsExactlyTheCamerasInTheRecordLayout) {
  const CliRun scan = cli({"scan", "--seconds", "2", "--format", "json"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(scan.err, "") << "nothing but results when standard error is no terminal";
  const json found = json::parse(scan.out);
  EXPECT_EQ(serials(found), (std::set<std::string>{"CLI1", "CLI2", "CLI3"}));
  ASSERT_EQ(found.size(), 3u);

  // The records are the settings file's, key for key and in its order.
  const json stored = json::parse(velvo::testing::ReadFile(settingsFile()));
  std::vector<std::string> fileKeys, printedKeys;
  // The first stored camera's keys are compared with the first printed record's keys; the scan has
  // just written the file.
  for (const auto& [key, value] : stored["Cameras"][0].items()) fileKeys.push_back(key);
  for (const auto& [key, value] : found[0].items()) printedKeys.push_back(key);
  EXPECT_EQ(printedKeys, fileKeys);
  EXPECT_EQ(fileKeys.size(), 15u);
  for (const auto& record : found) {
    const std::string serial = record["SerialNumber"];
    EXPECT_EQ(record["ID"], "UID-" + serial);
    EXPECT_EQ(record["ConnectionState"], "RUNTIME");
    EXPECT_EQ(record["InterfaceIP"], serial == "CLI3" ? "10.63.2.1" : "10.63.1.1");
  }

  // The CSV output starts with a UTF-8 byte order mark and its rows end in CRLF, which is why the
  // next row is looked for after "\r\n".
  const CliRun one = cli({"scan", "--seconds", "1", "--interface", "10.63.2.1", "--format", "csv"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_TRUE(one.out.starts_with("\xEF\xBB\xBFName,Model,Serial number,")) << one.out;
  EXPECT_NE(one.out.find("\r\nCam CLI3,"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("CLI1"), std::string::npos) << "only the named interface";

  // An interface address the manager does not have ends in status 1 with a message on standard
  // error.
  const CliRun unknown = cli({"scan", "--seconds", "1", "--interface", "10.99.0.1"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no enabled interface has the address 10.99.0.1"), std::string::npos) << unknown.err;

  // The list is the stored one, without a search.
  const CliRun list = cli({"list", "--format", "json"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(serials(json::parse(list.out)), (std::set<std::string>{"CLI1", "CLI2", "CLI3"}));
}

TEST_F(CliLab, SetIpMovesTheCameraAndRefusesWrongPasswords) {
  // The password goes on standard input followed by a newline; --seconds bounds the search for the
  // camera.
  const auto setIp = [&](const std::string& serial, const std::string& ip, const std::string& password) {
    return cli({"set-ip", serial, "--ip", ip, "--netmask", "255.255.255.0", "--seconds", "3"}, password + "\n");
  };
  const CliRun wrong = setIp("CLI1", "10.63.1.50", "guess");
  // A wrong password gives status 4, and standard error holds exactly the message.
  EXPECT_EQ(wrong.status, 4) << wrong.out << wrong.err;
  EXPECT_EQ(wrong.err, "Incorrect password\n");

  const CliRun right = setIp("CLI1", "10.63.1.50", "secret");
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, "The changes are being processed. The update may take up to one minute.\n");
  // The camera takes time to move, so scans repeat until CLI1 appears at its new address; an empty
  // output counts as an empty list.
  EXPECT_TRUE(velvo::testing::Eventually([&] {
    const CliRun scan = cli({"scan", "--seconds", "1", "--format", "json"});
    for (const auto& r : json::parse(scan.out.empty() ? "[]" : scan.out)) {
      if (r["SerialNumber"] == "CLI1") return r["IP"] == "10.63.1.50";
    }
    return false;
  })) << "a second scan finds the camera at its new address";

  // Wrong until the camera blocks: its seconds in the message.
  CliRun blocked;
  // The loop stops as soon as the block message appears, after at most three tries; with two
  // allowed failures it appears on the second or third, and each try still ends in status 4.
  for (int attempt = 0; attempt < 3 && blocked.err.find("disabled for") == std::string::npos; ++attempt) {
    blocked = setIp("CLI2", "10.63.1.51", "guess");
    EXPECT_EQ(blocked.status, 4) << blocked.err;
  }
  EXPECT_TRUE(std::regex_match(blocked.err,
                               std::regex("Too many failed attempts\\. Password entry is disabled for \\d+ s\\.\n")))
      << blocked.err;

  // A serial that no camera answers to gives status 3.
  const CliRun missing = setIp("NOBODY", "10.63.1.52", "secret");
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("no camera with serial number NOBODY answered"), std::string::npos) << missing.err;
  // With empty standard input the run ends in status 2.
  const CliRun noPassword = cli({"set-ip", "CLI3", "--dhcp", "--seconds", "3"});
  EXPECT_EQ(noPassword.status, 2) << noPassword.err;
}

TEST_F(CliLab, RunsBesideBrowserModeWithoutLosingChanges) {
  std::string out;
  // Browser mode runs in the same namespace and data folder as the command line; its port and
  // token come from its "listening on" line.
  const pid_t program = lab_->Spawn(mgr_, {VELVO_WEB_PATH, "--listen", "127.0.0.1:0"},
                                    "Velvo Vuzo Device Manager listening on", &out);
  ASSERT_GT(program, 0) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))")));
  const int port = std::stoi(m[1]);
  const std::string token = m[2];
  // This thread enters the namespace so that its loopback reaches the server; Leave at the end
  // brings it back.
  lab_->Enter(mgr_);
  const auto call = [&](const std::string& method, const json& args) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    auto res = c.Post(("/api/call/" + method).c_str(), {{"Authorization", "Bearer " + token}}, args.dump(),
                      "application/json");
    return res && res->status == 200 ? json::parse(res->body) : json{{"http", res ? res->status : -1}};
  };
  const auto pageCameras = [&] { return serials(call("GetCameraData", json::array())["result"]); };
  ASSERT_TRUE(velvo::testing::Eventually([&] { return pageCameras().size() == 3; }));

  const auto interfaceTable = [&] {
    return json::parse(velvo::testing::ReadFile(settingsFile()))["Interfaces"];
  };
  // Once browser mode has written its interface table with one entry per link, the table is kept
  // to check that a command-line scan leaves its ports alone.
  ASSERT_TRUE(velvo::testing::Eventually([&] { return interfaceTable().size() == 2; }));
  const json windowsTable = interfaceTable();

  // Both search at once, on ports of their own.
  const CliRun scan = cli({"scan", "--seconds", "2", "--format", "json"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(serials(json::parse(scan.out)), (std::set<std::string>{"CLI1", "CLI2", "CLI3"}));
  EXPECT_EQ(pageCameras(), (std::set<std::string>{"CLI1", "CLI2", "CLI3"}));
  EXPECT_EQ(interfaceTable(), windowsTable) << "the interface table keeps the window program's ports";

  // The command line imports a list; the page, which has not seen it yet,
  // marks a favourite. Both changes stay.
  const CliRun exported = cli({"export", "-"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  json list = json::parse(exported.out);
  json added = list["Cameras"][0];
  added["SerialNumber"] = "IMPORTED1";
  added["IP"] = "10.63.9.9";
  list["Cameras"].push_back(added);
  const auto file = dir_.path() / "list.json";
  std::ofstream(file) << list.dump();
  const CliRun imported = cli({"import", file.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find(": 4 cameras"), std::string::npos) << imported.out;
  // The favourite is set through the page after the import, so both changes survive only if the
  // page's program writes on top of the imported list.
  EXPECT_EQ(call("SetFavoriteStatus", json::array({"CLI3", true})), (json{{"result", nullptr}}));

  const auto stored = [&] {
    std::map<std::string, bool> favourites;
    const json s = json::parse(velvo::testing::ReadFile(settingsFile()));
    for (const auto& c : s["Cameras"]) favourites[c["SerialNumber"]] = c["Favorite"];
    return favourites;
  };
  // Each serial maps to its stored Favorite flag, so this checks that the import and the favourite
  // are both on disk.
  EXPECT_EQ(stored(), (std::map<std::string, bool>{{"CLI1", false}, {"CLI2", false}, {"CLI3", true}, {"IMPORTED1", false}}));
  const json page = json::parse(call("GetSettings", json::array())["result"].get<std::string>());
  EXPECT_EQ(serials(page["Cameras"]), (std::set<std::string>{"CLI1", "CLI2", "CLI3", "IMPORTED1"}))
      << "the page's program holds the import too";

  // And the page's favourite is in what the command line lists.
  const CliRun listed = cli({"list", "--format", "json"});
  for (const auto& r : json::parse(listed.out)) {
    if (r["SerialNumber"] == "CLI3") {
      EXPECT_TRUE(r["Favorite"].get<bool>());
    }
  }
  lab_->Leave();
}

}  // namespace
}  // namespace velvo
