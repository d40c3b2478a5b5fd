// A cash register for the control's end-to-end tests: the definitions of what
// ECRSimulator.h declares.
#include "tests/corvatin/control/ECRSimulator.h"

#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace corvatin {

namespace {

using Clock = zelvani::RegisterSimulator::Clock;

// Thrown when Stop ends a wait inside a message.
struct Stopped {};

// Reads the calling thread's CPU clock and folds seconds and nanoseconds into one count; ServeLoop
// stores the difference of two readings in serveCpu_.
long long ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A text fitted to 18 characters as the error record carries a range.
std::string Range18(std::string text) {
  // resize both pads a short text with blanks and cuts a long one, so "12" becomes "12" and
  // sixteen blanks, and each range field of the error record holds exactly 18 characters.
  text.resize(18, ' ');
  return text;
}

}  // namespace

// ---------------------------------------------------------------- system directory

ScopedSystemDirectory::ScopedSystemDirectory() {
  namespace fs = std::filesystem;
  // mkdtemp replaces the trailing XXXXXX of this pattern in place, so the path lives in a writable
  // std::string that is passed through data().
  std::string pattern = (fs::temp_directory_path() / "corvatin-system-XXXXXX").string();
  // A failed mkdtemp throws with errno before the library is copied or the environment variable is
  // set.
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  dir_ = pattern;
  // The library is copied under the name the control looks for before PLATFORM_SYSTEM_DIR points
  // here, with overwrite on, so a control created afterwards finds Quelm.pkd through an empty
  // library name.
  fs::copy_file(ECRSimulator::Library(), fs::path(dir_) / "Quelm.pkd");
  setenv("PLATFORM_SYSTEM_DIR", dir_.c_str(), 1);
}

ScopedSystemDirectory::~ScopedSystemDirectory() {
  unsetenv("PLATFORM_SYSTEM_DIR");
  // remove_all is given an error_code, so a failure to delete the folder does not make the
  // destructor throw.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// ---------------------------------------------------------------- the register

std::string ECRSimulator::Library() { return CORVATIN_DATA_DIR "/Quelm.pkd"; }

// Each byte is shifted left by its index modulo 9 and xored in; for "AB", 0x41 shifted by 0 and
// 0x42 shifted by 1 give 0x41 ^ 0x84 = 0xC5, printed as "00C5", and text has room for the four
// digits and the terminating zero.
std::string ECRSimulator::EcrChecksum(std::string_view bytes) {
  unsigned x = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    x ^= (static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << (i % 9)) & 0xFFFFu;
  char text[8];
  std::snprintf(text, sizeof text, "%04X", x & 0xFFFFu);
  return text;
}

std::string ECRSimulator::StartPacket(std::string_view id, int transmissionType, std::string_view rangeBegin,
                                      std::string_view rangeEnd) {
  // The body is what the checksum covers: a one-character identifier, one type digit, two
  // 18-character ranges and <ETX>, 39 characters, followed by the four checksum digits.
  std::string body = std::string(id) + std::to_string(transmissionType) + std::string(rangeBegin) +
                     std::string(rangeEnd) + ecr::kEtx;
  return ecr::kSoh + body + EcrChecksum(body);
}

ECRSimulator::ECRSimulator(const std::string& port, const std::string& library)
    : zelvani::RegisterSimulator(port, library) {}

ECRSimulator::~ECRSimulator() { Stop(); }

// ---------------------------------------------------------------- set-up

ECRSimulator& ECRSimulator::Serve() {
  // The step runs ServeLoop on the simulator's thread; the text it returns is the step's failure,
  // empty when Stop ended it.
  Add("Serve()", [this] { return ServeLoop(); }, true);
  return *this;
}

void ECRSimulator::Offer(const std::string& startId, std::vector<Record> records) {
  // The setters take stateLock_ because the test thread may call them while ServeLoop reads the
  // same members on the simulator's thread; a later Offer for the same identifier replaces the
  // earlier list.
  std::lock_guard<std::mutex> guard(stateLock_);
  offers_[startId] = std::move(records);
}

void ECRSimulator::RejectNext(const std::string& nativeCode) {
  std::lock_guard<std::mutex> guard(stateLock_);
  // Refusals queue in order, and HandleRecord takes the front one only for a record that neither
  // the session rule nor a refused text has already refused.
  rejections_.push_back(nativeCode);
}

void ECRSimulator::SetAnswer(Answer answer) {
  std::lock_guard<std::mutex> guard(stateLock_);
  // Answered reads this once for each answer, so a change takes effect at the register's next
  // answer.
  answer_ = answer;
}

void ECRSimulator::SetDelivery(DeliveryChoice choose) {
  std::lock_guard<std::mutex> guard(stateLock_);
  // ServeLoop and HandleRecord copy the choice out under the lock, so the function itself runs
  // without stateLock_ held.
  choose_ = std::move(choose);
}

void ECRSimulator::RejectText(const std::string& text, const std::string& nativeCode) {
  std::lock_guard<std::mutex> guard(stateLock_);
  // Keyed by the first field with its trailing blanks removed; a second call for the same text
  // replaces the code.
  rejectedTexts_[text] = nativeCode;
}

std::vector<ECRSimulator::Record> ECRSimulator::Stored() const {
  // A copy taken under the lock, so the test can look at it while the register keeps serving.
  std::lock_guard<std::mutex> guard(stateLock_);
  return stored_;
}

std::vector<ECRSimulator::Session> ECRSimulator::Sessions() const {
  std::lock_guard<std::mutex> guard(stateLock_);
  return sessions_;
}

std::vector<ECRSimulator::Record> ECRSimulator::ErrorsSent() const {
  std::lock_guard<std::mutex> guard(stateLock_);
  return errorsSent_;
}

// ---------------------------------------------------------------- serving

std::string ECRSimulator::TakeBytes(std::size_t n) {
  std::string taken;
  // The rest of a message follows its first byte at once; a line that stops
  // in the middle of one leaves the bytes to be read one by one.
  std::string error = Take(n, Clock::now() + std::chrono::milliseconds(1000), taken);
  // Stop becomes the Stopped exception, so a handler deep inside a message unwinds straight to
  // ServeLoop; any other error, such as the one-second deadline passing, yields an empty result,
  // which each caller takes as an incomplete message and answers with nothing.
  if (error == "stopped") throw Stopped{};
  return error.empty() ? taken : std::string();
}

std::string ECRSimulator::ServeLoop() {
  // CPU time is counted from the loop's start and stored after each handled message, so a reader
  // sees the cost so far.
  const long long cpuStart = ThreadCpuNanoseconds();
  for (;;) {
    std::string first;
    // The first byte of a message may be a day away; a stop ends the loop with no failure, and any
    // other read error just waits for the next byte.
    std::string error = Take(1, Clock::now() + std::chrono::hours(24), first);
    if (error == "stopped") return {};
    if (!error.empty()) continue;
    std::string answer;
    // Cleared for each message, so a choice that HandleRecord made with the record's fields is
    // used, and otherwise the choice is made here with a null record.
    delivery_.reset();
    try {
      answer = Handle(first[0]);
      if (!delivery_) {
        DeliveryChoice choose;
        {
          std::lock_guard<std::mutex> guard(stateLock_);
          choose = choose_;
        }
        // Without a choice, the default Delivery sends one copy at once.
        delivery_ = choose ? choose(first[0], nullptr) : Delivery{};
      }
      std::string failure = Deliver(answer);
      // A failed write ends the serving step with that failure as its result.
      if (!failure.empty()) return failure;
    } catch (const Stopped&) {
      return {};
    }
    serveCpu_ = ThreadCpuNanoseconds() - cpuStart;
  }
}

std::string ECRSimulator::Deliver(const std::string& answer) {
  // No answer means no delay either, because the pause is only taken for an answer that goes out.
  if (answer.empty()) return {};
  const Delivery how = *delivery_;
  auto pause = [this](std::chrono::milliseconds d) {
    // Pump serves only as a wait until the deadline; a false result from it is taken as Stop and
    // unwinds as Stopped.
    if (d.count() > 0 && !Pump(Clock::now() + d, [] { return false; })) throw Stopped{};
  };
  pause(how.delay);
  if (how.perByte.count() == 0) {
    // The copies back to back, as the line carries them.
    std::string all;
    // With copies set to 0, all stays empty and nothing is written.
    for (int copy = 0; copy < how.copies; ++copy) all += answer;
    return all.empty() ? std::string() : Write(all);
  }
  for (int copy = 0; copy < how.copies; ++copy) {
    for (std::size_t i = 0; i < answer.size(); ++i) {
      // The per-byte pause falls only between bytes of one copy, so each new copy starts at once.
      if (i > 0) pause(how.perByte);
      std::string failure = Write(answer.substr(i, 1));
      if (!failure.empty()) return failure;
    }
  }
  return {};
}

std::string ECRSimulator::Answered(std::string answer) {
  Answer mode;
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    mode = answer_;
  }
  // Silent drops whatever the state machine decided, and Garbage puts one lower-case letter in its
  // place; the NAK handler's empty answer does not pass through here.
  if (mode == Answer::Silent) return {};
  if (mode == Answer::Garbage) return "q";
  return answer;
}

std::string ECRSimulator::Handle(char first) {
  switch (first) {
    case '\x05':  // open the link
      // ENQ opens the link afresh and ends any write or read state left from before.
      writing_ = reading_ = false;
      return Answered(ecr::kAck);
    case '\x04':  // close after writing
      writing_ = false;
      return Answered(ecr::kAck);
    case '\x10': {  // switch to reading, or close after reading
      // Only the next byte decides: "R" switches to reading, and <EOT> closes a read and drops the
      // records and the error still waiting; any other byte, or none within a second, gets no
      // answer.
      std::string second = TakeBytes(1);
      if (second == "R") {
        reading_ = true;
        return Answered(ecr::kAck);
      }
      if (second == ecr::kEot) {
        reading_ = writing_ = false;
        toSend_.clear();
        errorReady_ = false;
        return Answered(ecr::kAck);
      }
      return {};
    }
    case '\x11':  // send the next record
      return Answered(NextReadAnswer());
    case '\x15':  // the last record did not arrive well: send it again when asked
      // A resend is armed only when something was sent; the next DC1 then gets the same bytes
      // again.
      resend_ = !lastSent_.empty();
      return {};
    case '\x01':
      return HandleStart();
    case '\x02':
      return HandleRecord();
    default:  // the PC's ACK, and anything no message begins with
      return {};
  }
}

std::string ECRSimulator::HandleStart() {
  // Identifier, 37 data characters, <ETX>, checksum.
  std::string rest = TakeBytes(1 + 37 + 1 + 4);
  // The 37 data characters are one transmission-type digit and two 18-character ranges, so the
  // start packet that StartPacket builds is taken whole.
  if (rest.empty()) return {};
  Packet p = Unpack(ecr::kSoh + rest, "#", 1);
  // A checksum error, or a field count other than three (type and two ranges), is answered with
  // NAK and leaves the session state as it was.
  if (p.result != 0 || p.fields.size() != 3) return Answered(ecr::kNak);
  Session s;
  s.id = rest.substr(0, 1);
  s.transmissionType = std::atoi(p.fields[0].c_str());
  s.rangeBegin = p.fields[1];
  s.rangeEnd = p.fields[2];
  current_ = s;
  // Only transmission type 1 opens a write session; types 0 and 2 load the records offered for
  // this identifier, which wait for the switch to reading.
  writing_ = s.transmissionType == 1;
  reading_ = false;
  errorReady_ = false;
  lastSent_.clear();
  resend_ = false;
  toSend_.clear();
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    // Every accepted start packet is recorded, whether it writes or reads.
    sessions_.push_back(s);
    if (!writing_) {
      auto offer = offers_.find(s.id);
      if (offer != offers_.end()) toSend_.assign(offer->second.begin(), offer->second.end());
    }
  }
  return Answered(ecr::kAck);
}

std::size_t ECRSimulator::RecordLength(const std::string& id) {
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    auto known = recordLengths_.find(id);
    if (known != recordLengths_.end()) return known->second;
  }
  std::size_t length = 0;
  try {
    // The length of a record packed with no field values is taken as its length on the line; Pack
    // throwing means the library has no such record.
    length = Pack(id, {}, 2).size();
  } catch (const std::exception&) {
    length = 0;  // no written record with this identifier
  }
  std::lock_guard<std::mutex> guard(stateLock_);
  recordLengths_[id] = length;
  return length;
}

std::string ECRSimulator::HandleRecord() {
  std::string id = TakeBytes(1);
  if (id.empty()) return {};
  const std::size_t length = RecordLength(id);
  // The length counts the <STX> and the identifier already taken, so below 2 (an unknown
  // identifier gives 0) nothing more can be read and the answer is NAK.
  if (length < 2) return Answered(ecr::kNak);
  std::string rest = TakeBytes(length - 2);
  if (rest.empty()) return {};
  // <STX> and the identifier are put back in front so Unpack sees the whole record; a different
  // identifier in the result also gets NAK.
  Packet p = Unpack(ecr::kStx + id + rest, id, 2);
  if (p.result != 0 || p.id != id) return Answered(ecr::kNak);

  std::string code;
  {
    DeliveryChoice choose;
    {
      std::lock_guard<std::mutex> guard(stateLock_);
      choose = choose_;
    }
    delivery_ = choose ? choose('\x02', &p.fields) : Delivery{};
    // copies of 0 returns before anything is stored or a refusal is used up, so the record leaves
    // no trace.
    if (delivery_->copies == 0) return {};
    std::lock_guard<std::mutex> guard(stateLock_);
    std::string first = p.fields.empty() ? std::string() : p.fields[0];
    // The trailing blanks go: for an all-blank field find_last_not_of gives npos, npos + 1 wraps
    // to 0, and the text becomes empty.
    first.erase(first.find_last_not_of(' ') + 1);
    auto refused = rejectedTexts_.find(first);
    // The order decides the code: outside a write session 0D wins, then a refusal by text, then
    // the queue; a queued refusal therefore waits for a later record when an earlier rule refused
    // this one.
    if (!writing_) {
      code = "0D";  // no programming or sending of data outside a write session
    } else if (refused != rejectedTexts_.end()) {
      code = refused->second;
    } else if (!rejections_.empty()) {
      code = rejections_.front();
      rejections_.pop_front();
    } else {
      stored_.push_back({id, p.fields});
    }
  }
  if (code.empty()) return Answered(ecr::kAck);
  // Outside a write session the error names the record's own identifier as a writing transfer with
  // blank ranges; inside one, it names the current session.
  error_.session = writing_ ? current_ : Session{id, 1, "", ""};
  error_.refusedId = id;
  error_.code = code;
  // The next DC1 then gets the error record ahead of any offered record, until a close after
  // reading or a new start packet drops it.
  errorReady_ = true;
  return Answered(ecr::kCan);
}

std::string ECRSimulator::NextReadAnswer() {
  // Priority: a requested resend, then a pending error, then the offered records.
  if (resend_) {
    resend_ = false;
    return lastSent_;
  }
  if (errorReady_) {
    errorReady_ = false;
    // The session's identifier is used when it has one and the refused identifier otherwise; an
    // unset transmission type of -1 is reported as 1, and both ranges are fitted to 18 characters.
    Record r{"F",
             {error_.session.id.empty() ? error_.refusedId : error_.session.id,
              std::to_string(error_.session.transmissionType < 0 ? 1 : error_.session.transmissionType),
              error_.code, Range18(error_.session.rangeBegin), Range18(error_.session.rangeEnd)}};
    lastSent_ = Pack(r.id, r.fields, 8);
    std::lock_guard<std::mutex> guard(stateLock_);
    errorsSent_.push_back(r);
    return lastSent_;
  }
  // Without a switch to reading, or once the records are used up, the answer is <SO>, and a NAK
  // after it has nothing to resend.
  if (!reading_ || toSend_.empty()) {
    lastSent_.clear();
    return ecr::kSo;
  }
  Record r = toSend_.front();
  toSend_.pop_front();
  // The last argument is true when this record empties the queue, which puts the end-of-data mark
  // on the last offered record.
  lastSent_ = Pack(r.id, r.fields, 4, toSend_.empty());
  return lastSent_;
}

}  // namespace corvatin
