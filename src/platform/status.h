// How the platform layer says that something failed.
//
// Every platform call that can fail returns a Status (or a StatusOr<T> carrying the value it
// produced): a kind, the path or URL concerned, and the system's own words for what happened.
// Nothing in the platform layer throws. The subject and the detail are in the system's narrow
// encoding (UTF-8 on POSIX, the ANSI code page on Windows), never converted here: the plug-in
// turns a status into the user's message in one table, which converts them once.
#pragma once

#include <string>
#include <utility>

namespace tarvo::platform {

enum class StatusKind {
  kOk,
  kNotFound,     // no file or no page at that path or address
  kUnreadable,   // it is there, but reading it failed (a folder in its place, no permission, an I/O error)
  kMalformed,    // it was read, but its content is not what it must be
  kUnreachable,  // the server could not be reached or did not answer usefully
  kWriteFailed,  // a file could not be created or written
  kTooLarge,     // more data than the limit allows
  kCancelled,    // the user asked to stop
};

class Status {
 public:
  Status() = default;  // success
  Status(StatusKind kind, std::string subject, std::string detail)
      : kind_(kind), subject_(std::move(subject)), detail_(std::move(detail)) {}

  bool ok() const { return kind_ == StatusKind::kOk; }
  StatusKind kind() const { return kind_; }
  const std::string& subject() const { return subject_; }  // the path or URL
  const std::string& detail() const { return detail_; }    // the system's words; may be empty

 private:
  StatusKind kind_ = StatusKind::kOk;
  std::string subject_;
  std::string detail_;
};

// A value, or the status that says why there is none.
template <typename T>
class StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}                 // NOLINT: implicit by design
  StatusOr(Status status) : status_(std::move(status)) {}         // REQUIRES: !status.ok()
  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  // REQUIRES: ok().
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  T&& value() && { return std::move(value_); }

 private:
  Status status_;
  T value_{};
};

}  // namespace tarvo::platform
