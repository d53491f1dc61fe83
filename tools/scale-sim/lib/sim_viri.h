#pragma once
// The VIRI side of the simulated scale: UDP port 5002 on the scale's address
// and the same meanings on the serial line. It stores every download block
// by (command, parameter byte, block number), serves uploads block by block
// from configured images and ends them with an empty reply, acknowledges
// everything else, answers error replies for chosen commands and sends
// notifications while the library waits.
//
// Answers go through Context::Answer with the request's command and its
// block number (the frame's address) as (command, param), so fault rules
// of link "viri" can pick one block of one command; a notification is
// answered as (0x5008 or 0x8300, its address).
//
// Transcript events of link "viri": every request in (command, param =
// address, bytes = the whole frame); the library's acknowledgements of
// notifications in with note "ack"; its raw answer 10 06 in with note
// "opbox-answer"; broken input with note "noise".
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sim_core.h"
#include "sim_pbus.h"

namespace scalesim {

namespace viri {

inline constexpr uint16_t kAck = 0x800E;
inline constexpr uint16_t kErrorReply = 0x800D;
inline constexpr uint16_t kScaleNotify = 0x5008;  // in a 0xAA frame
inline constexpr uint16_t kOpBoxNotify = 0x8300;  // in a 0xAB frame
inline constexpr uint16_t kPort = 5002;

struct Frame {
  bool opbox = false;        // start byte 0xAB instead of 0xAA
  uint32_t machine_id = 0;
  uint16_t command = 0;
  uint16_t address = 0;
  uint8_t param = 0;
  Bytes data;
};

// Sum of the bytes modulo 256.
uint8_t Sum8(const uint8_t* bytes, size_t count);
// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final xor.
uint16_t Crc16(const uint8_t* bytes, size_t count);

// Start byte, machine id, command, address (all big-endian), parameter
// byte, data length, header sum; then the data and their CRC, high byte
// first, when there are data.
Bytes Encode(const Frame& frame);

enum class Parse { kNeedMore, kBad, kFrame };
// Looks at the front of `in`. kFrame: a whole frame with right checks,
// `used` its length. kBad: the front byte starts no good frame (wrong start
// byte, header sum or CRC, or a length over `max_data`). kNeedMore: a
// frame has begun but is not all there.
Parse Decode(const Bytes& in, Frame& out, size_t& used, size_t max_data = 4081);

// The bytes 10 06 that answer a 0xAB notification.
inline const Bytes kOpBoxAnswer = {0x10, 0x06};

}  // namespace viri

// A recognisable upload image: byte i is 1 + i mod 251.
Bytes PatternImage(size_t size);

// A notification the scale sends unasked.
struct Notification {
  bool opbox = false;          // 0xAB 0x8300 instead of 0xAA 0x5008
  uint32_t machine_id = 0;     // carried by the frame
  Bytes data = {0x01};
};

struct ViriScaleConfig {
  uint32_t machine_id = 12345;  // carried by every reply
  // An upload is ended by an ACK without data; when set, by a frame with
  // the upload's own command and no data.
  bool end_with_command = false;
};

class ViriResponder : public Responder {
 public:
  explicit ViriResponder(ViriScaleConfig config = {});
  std::string Link() const override { return "viri"; }
  bool OnDatagram(Context& ctx, const Bytes& datagram) override;
  Take OnSerial(Context& ctx, const Bytes& input, size_t& used) override;
  // kCorruptSum spoils the header sum, kCorruptCrc the data CRC (the header
  // sum of a frame without data).
  void Corrupt(Bytes& answer) override;
  void CorruptCrc(Bytes& answer) override;

  // ------------------------------------------------------------ set-up
  void SetMachineId(uint32_t id);
  // Requests of `command` are served from `image` in blocks of `block`
  // bytes, block k for address k; past the last block the empty reply.
  void SetUpload(uint16_t command, Bytes image, size_t block = 256);
  // The same for the requests of `command` that carry parameter byte
  // `param` (label n's data differ from label m's); these go before the
  // command's own image.
  void SetUploadFor(uint16_t command, uint8_t param, Bytes image, size_t block = 256);
  // The next `times` requests of `command` (all when -1) get the error
  // reply 0x800D with data 00 45 and the code, big-endian.
  void SetErrorReply(uint16_t command, uint16_t code, int times = -1);
  // The same with error data of one's own (short ones included).
  void SetErrorReplyData(uint16_t command, Bytes data, int times = -1);
  // Before the answer to the `nth` request of `command` (counting from 1;
  // every one when 0) the scale sends `n` and holds its answer until the
  // library has answered the notification (an ACK or 10 06); with
  // `hold` false the answer follows at once.
  void NotifyBefore(uint16_t command, Notification n, int nth = 0, bool hold = true);
  // Right behind the answer to the `nth` request of `command` (counting
  // from 1; every one when 0) the scale sends `bytes` as well: a unit cut
  // short, say, that the library must not take for the start of its next
  // reply. Sent as the answer (-1, -1), after the answer it follows (not
  // behind an answer held for a notification).
  void FragmentAfter(uint16_t command, Bytes bytes, int nth = 0);
  // Sends `n` now, to the sender of the last VIRI datagram over UDP, or onto
  // the serial line when `serial` is set. False when there is nobody to
  // send to yet.
  bool NotifyNow(SimScale& scale, Notification n, bool serial = false);
  void Reset();  // forgets every request, download and setting but the machine id

  // ----------------------------------------------------------- results
  using Key = std::tuple<uint16_t, uint8_t, uint16_t>;  // command, parameter byte, block
  std::map<Key, Bytes> Downloads() const;
  // The blocks of (command, parameter byte) joined in block order.
  Bytes Joined(uint16_t command, uint8_t param = 0) const;
  std::vector<viri::Frame> Requests() const;
  size_t AcksReceived() const;
  size_t OpBoxAnswersReceived() const;
  // Machine ids of the acknowledgements received, in order.
  std::vector<uint32_t> AckMachineIds() const;

 private:
  struct Upload {
    Bytes image;
    size_t block = 256;
  };
  struct ErrorReply {
    Bytes data;
    int times = -1;
  };
  struct NotifyRule {
    uint16_t command = 0;
    Notification n;
    int nth = 0;
    bool hold = true;
  };
  struct FragmentRule {
    uint16_t command = 0;
    Bytes bytes;
    int nth = 0;
  };
  struct Held {
    Context ctx;
    int command;
    int param;
    Bytes bytes;
  };

  void Handle(Context& ctx, const viri::Frame& request, const Bytes& raw);
  void Answered(Context& ctx, bool opbox);
  Bytes Reply(const viri::Frame& request);

  mutable std::mutex mutex_;
  ViriScaleConfig config_;
  std::map<uint16_t, Upload> uploads_;
  std::map<std::pair<uint16_t, uint8_t>, Upload> param_uploads_;
  std::map<uint16_t, ErrorReply> errors_;
  std::vector<NotifyRule> notify_;
  std::vector<FragmentRule> fragments_;
  std::map<uint16_t, int> seen_;  // requests per command
  std::map<Key, Bytes> downloads_;
  std::vector<viri::Frame> requests_;
  std::vector<uint32_t> ack_ids_;
  size_t opbox_answers_ = 0;
  std::optional<Held> held_;
  bool held_opbox_ = false;
  std::optional<Context> last_udp_;
  std::optional<Context> last_serial_;
};

// A VIRI-link scale on `address`: UDP 5002 (with `udp`), the P-Bus side on
// UDP 5001 (with `pbus`) for identification and the time sync on close, and
// with `serial` both sides on one serial line.
struct ViriScaleSetup {
  std::string address = "127.0.0.31";
  std::string wrong_sender_address;  // a second address for Fault::kWrongSender
  ViriScaleConfig config;
  PBusScaleConfig pbus_config;       // kind 2 by default
  bool udp = true;
  bool pbus = true;
  bool serial = false;
};

class ViriScale {
 public:
  explicit ViriScale(ViriScaleSetup setup);
  SimScale& sim() { return *sim_; }
  ViriResponder& viri() { return *viri_; }
  PBusResponder& pbus() { return *pbus_; }
  Transcript& transcript() { return sim_->transcript(); }
  const std::string& address() const { return sim_->address(); }
  const std::string& serial_path() const { return serial_path_; }

 protected:
  // Laid out by `setup` with `viri` as its VIRI side, for scales whose VIRI
  // side does more.
  ViriScale(const ViriScaleSetup& setup, std::shared_ptr<ViriResponder> viri);

 private:
  std::unique_ptr<SimScale> sim_;
  std::shared_ptr<ViriResponder> viri_;
  std::shared_ptr<PBusResponder> pbus_;
  std::string serial_path_;
};

}  // namespace scalesim
