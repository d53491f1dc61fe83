#pragma once
// TViriLink: one registered scale's connection for VIRI frames, over UDP
// (the scale's port 5002) or over a serial line. It owns the command
// catalogue, the scale identification and the frame object of its requests,
// opens and closes the transport, runs one request/reply exchange per call
// with a reply time-out and retries, answers the notifications a scale sends
// unasked over a serial line, reports every problem through one error event and appends every
// request frame, every UDP reply and every failed try to "Debug.log".
//
// Threads. Exchanges, Connect, Disconnect and Identify run in the thread of
// the task that uses the link. Settings, the machine id and the events may be
// read and written from any thread. Cancel may be called from any thread: it
// only signals. A waiting exchange then ends at once with false, without
// "Retry:" lines and without 50008 or 50004, an identification in progress
// ends too, and every later exchange fails at once until the next Probe (or
// ClearCancel); the task's own thread still closes the link with Disconnect.
//
// Over UDP each try reads the replies in the exchange's thread
// (viri_udp_channel.h); over a serial line a reader thread owns the port
// and hands the reply over (viri_serial_reader.h). The link itself runs the
// tries of both, by the try count of each.
//
// Error events are raised in the thread of the exchange that met them
// (scale error codes found by the serial reader are handed over to it); the
// notification events in the serial reader's thread. Handlers must not call back into the
// link.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/device_information.h"
#include "data/scale_types.h"
#include "platform/cancel.h"
#include "scale_comm/event_slot.h"
#include "scale_comm/identification.h"
#include "scale_comm/viri_channel.h"
#include "scale_comm/viri_commands.h"
#include "scale_comm/viri_frame.h"

namespace tovem {

class TViriLink;

// (Sender, Errid), the shape of the device's TOnerror.
using TViriLinkErrorEvent = std::function<void(TViriLink& sender, int32_t errid)>;
// (Sender, the notification frame's data bytes).
using TViriLinkNotifyEvent = std::function<void(TViriLink& sender, const std::vector<uint8_t>& data)>;

// The link's own error event codes. Besides these the link raises the
// ErrorID of an undecodable UDP reply (1, 2, 4, 5, 6) and any code a scale
// reports in an error reply (0-65535).
enum : int32_t {
  kViriNotConnected = -1,    // a request or raw send while not connected
  kViriOpenFailed = -2,      // the transport could not be opened
  kViriAllTriesFailed = 50004,
  kViriSendFailed = 50007,
  kViriTryFailed = 50008,    // one try got no matching reply
};

class TViriLink {
 public:
  TViriLink();
  // Ends the serial reader and closes the transport; sends nothing.
  virtual ~TViriLink();
  TViriLink(const TViriLink&) = delete;
  TViriLink& operator=(const TViriLink&) = delete;

  // ------------------------------------------------------------ operations
  // Identifies the scale (Identify); the device calls it when it opens the
  // device for a task. Clears an earlier Cancel first.
  virtual bool Probe();
  // P-Bus command 14, parameter 2 with the PC's clock, through the
  // identification's own P-Bus link with the port and retry settings the
  // last probe left there; false when that link has no valid scale address.
  virtual bool PBusTimeSync();
  // DeviceInfo().Probe with the link's settings; on success the link's
  // machine id becomes the identified one. Any error gives false.
  virtual bool Identify();
  // One exchange for a catalogue row: the first DataLength bytes of Data as
  // the frame's data, Address as its address and Para[0] (0 when empty) as
  // its parameter byte. True when the matching reply was taken; for an
  // ifUpload row Data then holds the reply's data bytes (none after an ACK
  // without data).
  virtual bool ExecuteCommand(const TccViriCommand& command, std::vector<uint8_t>& data,
                              std::span<const uint8_t> para, uint16_t address, int32_t data_length);
  // Packs the frame as ExecuteCommand does (frame kind poScale, without
  // making the row the current command), logs and sends it without waiting.
  // Always false.
  virtual bool SendCommandOnly(const TccViriCommand& command, const std::vector<uint8_t>& data,
                               std::span<const uint8_t> para, uint16_t address, int32_t data_length);

  // Opens the transport for the link's mode. A transport that cannot be
  // opened logs its message and raises -2; the link stays unconnected.
  // True when connected.
  bool Connect();
  // Ends an identification wait in progress, sends the P-Bus time sync,
  // ends a waiting exchange, closes the transport and waits 50 ms. Never
  // throws; runs on every close, connected or not.
  void Disconnect();
  // Only signals (see above); callable from any thread.
  void Cancel();
  // Forgets a Cancel (the link's and the identification's).
  void ClearCancel();
  bool Cancelled() const;
  bool Connected() const;

  // --------------------------------------------------------------- catalogue
  // The first row with this ID, or nullptr.
  TccViriCommand* FindCommand(int32_t id);
  TViriCommandList& Commands() { return commands_; }

  // ---------------------------------------------------------------- replies
  // The machine id every request carries, as decimal text. Identification,
  // every frame from the scale with a good header sum parsed over UDP (a
  // reply or not), every reply taken from a serial line and every
  // notification answered there replace it.
  std::string GetMachineId() const;
  void SetMachineId(const std::string& text);
  // The data length of the reply taken by the last exchange (0 for an ACK
  // or an empty reply).
  int32_t GetReplyLength() const;
  // The last reply taken; read it in the exchange's thread after the
  // exchange.
  const THecrprotocol& Frame() const { return frame_; }
  // Switches of the UDP reply check; both on from the start.
  void SetChksum(bool on);
  void SetChkcrc(bool on);

  // Sends bytes as they are: -1 and false when not connected.
  bool SendRaw(const uint8_t* bytes, size_t count);

  // ---------------------------------------------------------------- settings
  std::string Host() const;                // the scale's address (UDP and identification)
  void SetHost(const std::string& value);
  std::string CommName() const;            // serial port name
  void SetCommName(const std::string& value);
  int32_t BaudRate() const;                // serial rate; 0 until set
  void SetBaudRate(int32_t value);
  TCommunicationMode Mode() const;         // default cmCOM
  void SetMode(TCommunicationMode value);
  int32_t Timeout() const;                 // reply time-out in ms; default 500
  void SetTimeout(int32_t value);
  int32_t RetryCount() const;              // default 3
  void SetRetryCount(int32_t value);
  int32_t Port() const;                    // the scale's UDP port; default 5002
  void SetPort(int32_t value);

  // ------------------------------------------------------- identification
  // The identification object. Its fields are written by Probe in the
  // task's thread; other threads read the snapshots below.
  TDeviceInfo& DeviceInfo() { return *device_info_; }
  // Kind and information of the last identification (defaults before the
  // first), safe to read from any thread.
  TScaleOption Kind() const;
  TDeviceInformation Information() const;

  // ------------------------------------------------------------------ events
  TEventSlot<TViriLinkErrorEvent> OnError;
  // Raised after the link has answered a notification (serial lines only).
  TEventSlot<TViriLinkNotifyEvent> OnScaleNotify;
  TEventSlot<TViriLinkNotifyEvent> OnOpBoxNotify;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<TDeviceInfo> device_info_;
  TViriCommandList commands_;
  THecrprotocol frame_;
};

}  // namespace tovem
