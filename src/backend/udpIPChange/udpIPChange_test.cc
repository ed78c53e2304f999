/*
 * Tests the two-step IP change with a recorder in place of the network. It covers the verdicts a
 * SetIpFinishAck maps to, and that the nonce answer goes out only on the interface that heard it.
 * It also covers the refusal of faulty SetIpInitAcks, with whether the stored digest survives each
 * one, and that sender and encoder errors come back to the caller. The fixture's IpChange sends
 * through a lambda that checks the port and parses each datagram into sent_, so each test reads
 * what went out by position.
 */
#include "backend/udpIPChange/udpIPChange.h"

#include <gtest/gtest.h>

#include "backend/tools/digests.h"
#include "base/jsonText.h"
#include "support/testSupport.h"

namespace velvo::udpipchange {
namespace {


// Shared request with an empty gateway and DHCP off; Password stays empty because each test stores
// the digest separately through SetPasswordHash.
const IpChangeRequest kRequest{
    .SerialNumber = "SN1", .UniqueID = "UID-1", .Ip = "10.0.0.9", .Netmask = "255.0.0.0", .Gateway = "", .DHCP = false};

TEST(SetIpFinishAck, MessageDecidesTheResult) {
  struct Case {
    Json answer;
    std::string detail;
  };
  const std::string blocked = "Authentication blocked due to too many failed attempts. Please retry in ";
  // Only the exact texts count. A missing period, another spelling, a number instead of text or a
  // missing Message all give U-IP-04. The block text may sit inside other words, and a wait too
  // large to hold reads as 0 seconds.
  const Case cases[] = {
      {{{"Message", "Invalid credentials."}}, "U-IP-02: Wrong password!"},
      {{{"Message", "IP change successfull"}}, "U-IP-03: IP change done"},
      {{{"Message", blocked + "300 s."}}, "U-IP-05: IP change block (retry in 300 s)"},
      {{{"Message", "Note: " + blocked + "120 s. Thanks"}}, "U-IP-05: IP change block (retry in 120 s)"},
      {{{"Message", blocked + "99999999999999999999 s."}}, "U-IP-05: IP change block (retry in 0 s)"},
      {{{"Message", "IP change successful"}}, "U-IP-04: IP change failure"},
      {{{"Message", "Invalid credentials"}}, "U-IP-04: IP change failure"},
      {{{"Message", blocked + "x s."}}, "U-IP-04: IP change failure"},
      {{{"Message", 5}}, "U-IP-04: IP change failure"},
      {Json::object(), "U-IP-04: IP change failure"},
      // As long as a datagram can be: the matcher must neither crash nor throw.
      {{{"Message", blocked + std::string(900, '9') + " s."}}, "U-IP-05: IP change block (retry in 0 s)"},
      {{{"Message", std::string(1000, '(')}}, "U-IP-04: IP change failure"},
      {{{"Message", [&] {
         // Repeats the block text until at least 1000 characters; since no copy is followed by a
         // number and " s.", the result must be U-IP-04.
         std::string m;
         while (m.size() < 1000) m += blocked;
         return m;
       }()}},
       "U-IP-04: IP change failure"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorDetail(HandleSetIpFinishAck(c.answer)), "Error: " + c.detail + "\n");
  // Besides its text, the block error carries the parsed wait as a number, reached through As.
  EXPECT_EQ(HandleSetIpFinishAck({{"Message", blocked + "300 s."}}).As<UserIpChangeBlockError>()->Seconds, 300);
}

// The IP change with the wire replaced by a recorder.
class IpChangeTest : public ::testing::Test {
 protected:
  struct Sent {
    std::string from;
    Json message;
  };
  IpChangeTest()
      : change_([this](std::string_view from, std::string_view data, int64_t port) {
          // Every datagram must go to port 5056, although the tests pass 15055 as the port
          // argument of ChangeIpUsingFinder.
          EXPECT_EQ(port, 5056);
          // Keeps the interface the datagram left from together with the parsed message, so tests
          // can check both.
          sent_.push_back({std::string(from), Json::parse(data)});
          return Error();
        },
                requests::MarshalMessage) {}

  // A well-formed SetIpInitAck with nonce n-42; uid and version are parameters so the
  // faulty-answer cases can vary them.
  Json initAck(const char* uid = "UID-1", const char* version = "2.0") {
    return {{"MessageType", "SetIpInitAck"}, {"Nonce", "n-42"}, {"UniqueID", uid}, {"Version", version}};
  }

  // Captures the log records so a test can search them for the digest.
  velvo::testing::CapturedLog log_;
  std::vector<Sent> sent_;
  IpChange change_;
  // The digest the page would hand over; the Credentials sent later must be the digest of this
  // digest combined with the nonce.
  const std::string digest_ = tools::calculateSHA512Digest("admin", "secret").value;
};

TEST_F(IpChangeTest, NonceIsAnsweredWithCredentialsOnTheInterfaceThatHeardIt) {
  change_.SetPasswordHash("UID-1", digest_);
  // One broadcast per interface, so two SetIpInit messages; the second must name its own interface
  // as HostIp.
  for (const char* iface : {"10.0.0.1", "10.1.0.1"})
    ASSERT_FALSE(change_.ChangeIpUsingFinder(15055, iface,
                                             {.SerialNumber = "SN1", .UniqueID = "UID-1", .Ip = "10.0.0.9",
                                              .Netmask = "255.0.0.0", .Gateway = "10.0.0.254", .DHCP = true}));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].message, Json::parse(R"({"MessageType":"SetIpInit","Camera":"SN1","HostPort":15055,)"
                                          R"("HostIp":"10.1.0.1","UniqueID":"UID-1"})"));

  // The answer arrives on the second interface, so the SetIpFinish prepared for it is the one
  // sent, from that same address.
  ASSERT_FALSE(change_.HandleSetIpInitAck(initAck(), "10.1.0.1"));
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2].from, "10.1.0.1");
  const Json& finish = sent_[2].message;
  EXPECT_EQ(finish["MessageType"], "SetIpFinish");
  EXPECT_EQ(finish["HostIp"], "10.1.0.1");
  EXPECT_EQ(finish["Nonce"], "n-42");
  EXPECT_EQ(finish["Credentials"], tools::calculateSHA512Digest(digest_, "n-42").value);
  EXPECT_EQ(finish["DHCP"], true);
  EXPECT_EQ(finish["Ip"], "10.0.0.9");  // still carried with DHCP on
  EXPECT_EQ(finish["Gateway"], "10.0.0.254");
  EXPECT_EQ(finish["Version"], "2.0");
  EXPECT_EQ(change_.GetPasswordHash("UID-1"), "") << "a digest serves one answer";

  // The same camera heard on the second interface: no guess with an empty digest.
  ASSERT_FALSE(change_.HandleSetIpInitAck(initAck(), "10.0.0.1"));
  EXPECT_EQ(sent_.size(), 3u);

  // No record, whatever its level or keys, may contain the digest text.
  for (const auto& r : log_.Records()) EXPECT_EQ(r.dump().find(digest_), std::string::npos) << r.dump();
}

TEST_F(IpChangeTest, FaultyAnswersAreRefused) {
  struct Case {
    Json answer;
    const Error* want;
    bool digestKept;
  };
  Json noNonce = initAck();
  noNonce.erase("Nonce");
  Json numericNonce = initAck();
  numericNonce["Nonce"] = 7;
  Json noUid = initAck();
  noUid.erase("UniqueID");
  Json noVersion = initAck();
  noVersion.erase("Version");
  // A missing or non-string nonce and a missing unique ID leave the digest for a later answer. Any
  // version other than exactly the text 2.0, including a missing one, uses it up.
  const Case cases[] = {
      {noNonce, &errors::DHCP02NoNonce, true},
      {numericNonce, &errors::DHCP02NoNonce, true},
      {noUid, &errors::DHCP06NoUniqueID, true},
      {initAck("UID-1", "1.0"), &errors::DHCP03WrongVersion, false},
      {initAck("UID-1", "2.00"), &errors::DHCP03WrongVersion, false},
      {noVersion, &errors::DHCP03WrongVersion, false},
  };
  for (const auto& c : cases) {
    // Each case starts again from a stored digest and a prepared SetIpFinish, and clears the
    // broadcast so that only a reply would show in sent_.
    change_.SetPasswordHash("UID-1", digest_);
    ASSERT_FALSE(change_.ChangeIpUsingFinder(15055, "10.0.0.1", kRequest));
    sent_.clear();
    EXPECT_TRUE(change_.HandleSetIpInitAck(c.answer, "10.0.0.1").Is(*c.want)) << c.answer.dump();
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(change_.GetPasswordHash("UID-1"), c.digestKept ? digest_ : "") << c.answer.dump();
  }
}

TEST_F(IpChangeTest, AnswerWithoutPreparedRequestIsIgnored) {
  change_.SetPasswordHash("UID-1", digest_);
  ASSERT_FALSE(change_.ChangeIpUsingFinder(15055, "10.0.0.1", kRequest));
  sent_.clear();
  // No SetIpFinish was prepared for this interface: no error and nothing sent, yet the stored
  // digest is gone afterwards.
  EXPECT_FALSE(change_.HandleSetIpInitAck(initAck(), "10.9.9.9"));
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(change_.GetPasswordHash("UID-1"), "");
}

TEST_F(IpChangeTest, SenderAndEncoderErrorsReachTheCaller) {
  IpChange failing([](std::string_view, std::string_view, int64_t) { return errors::UDP01Dial; },
                   requests::MarshalMessage);
  // The failing sender's error is returned by the first step and, below, by the nonce answer
  // alike.
  EXPECT_TRUE(failing.ChangeIpUsingFinder(1, "10.0.0.1", {.SerialNumber = "S", .UniqueID = "U"}).Is(errors::UDP01Dial));
  failing.SetPasswordHash("U", digest_);
  EXPECT_TRUE(failing.HandleSetIpInitAck(initAck("U"), "10.0.0.1").Is(errors::UDP01Dial));

  // The encoder always fails, yet the SetIpFinish is stored before encoding, so a pending entry
  // exists after the error.
  IpChange unencodable([](std::string_view, std::string_view, int64_t) { return Error(); },
                       [](const requests::Request&) { return Result<std::string>{{}, errors::OP06Marshal}; });
  EXPECT_TRUE(unencodable.ChangeIpUsingFinder(1, "10.0.0.1", {.SerialNumber = "S", .UniqueID = "U"}).Is(errors::OP06Marshal));
  EXPECT_TRUE(unencodable.PendingFinish("10.0.0.1", "U").has_value()) << "prepared before the send";
  unencodable.SetPasswordHash("U", digest_);
  EXPECT_TRUE(unencodable.HandleSetIpInitAck(initAck("U"), "10.0.0.1").Is(errors::OP06Marshal))
      << "the second step is encoded by the same encoder";
}

}  // namespace
}  // namespace velvo::udpipchange
