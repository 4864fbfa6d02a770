// The SD card of a device root as a card that fails while tests run: read-only (every open for writing,
// every new entry and every rename refused, as a worn card or its lock switch leaves it) or full (every
// write refused). Installed as the file system's backend (platform::fs::ScopedBackend); the state may
// change between the loop's steps, and so may the places that fail (the card, or a folder or the files
// of one name on it: every host path that begins with one of them).
#pragma once

#include <fcntl.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/fs.h"

namespace failingcard {

class FailingCard : public platform::fs::FaultBackend {
 public:
  enum class State { Good, ReadOnly, Full };
  explicit FailingCard(std::filesystem::path card) : places_{std::move(card)} {}
  std::atomic<State> state{State::Good};
  void failAt(std::vector<std::filesystem::path> places) {
    std::lock_guard<std::mutex> lock(m_);
    places_ = std::move(places);
  }

  int open(const std::filesystem::path& p, int flags, platform::fs::Error& err) override {
    const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    if (onCard(p) && writes && state == State::ReadOnly) {
      err = platform::fs::Error::AccessDenied;
      return -1;
    }
    const int fd = FaultBackend::open(p, flags, err);
    if (fd >= 0 && onCard(p)) {
      std::lock_guard<std::mutex> lock(m_);
      cardFds_.insert(fd);
    }
    return fd;
  }
  bool close(int fd, platform::fs::Error& err) override {
    {
      std::lock_guard<std::mutex> lock(m_);
      cardFds_.erase(fd);
    }
    return FaultBackend::close(fd, err);
  }
  long long write(int fd, const void* buf, std::size_t n, platform::fs::Error& err) override {
    if (state != State::Good && onCardFd(fd)) {
      err = state == State::Full ? platform::fs::Error::DiskFull : platform::fs::Error::AccessDenied;
      return -1;
    }
    return FaultBackend::write(fd, buf, n, err);
  }
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to, platform::fs::Error& err) override {
    if ((onCard(from) || onCard(to)) && state == State::ReadOnly) {
      err = platform::fs::Error::AccessDenied;
      return false;
    }
    return FaultBackend::rename(from, to, err);
  }
  bool remove(const std::filesystem::path& p, platform::fs::Error& err) override {
    if (onCard(p) && state == State::ReadOnly) {
      err = platform::fs::Error::AccessDenied;
      return false;
    }
    return FaultBackend::remove(p, err);
  }
  bool makeFolder(const std::filesystem::path& p, platform::fs::Error& err) override {
    if (onCard(p) && state != State::Good) {
      err = platform::fs::Error::AccessDenied;
      return false;
    }
    return FaultBackend::makeFolder(p, err);
  }

 private:
  bool onCard(const std::filesystem::path& p) {
    const std::string s = p.string();
    std::lock_guard<std::mutex> lock(m_);
    for (const std::filesystem::path& place : places_)
      if (s.compare(0, place.string().size(), place.string()) == 0) return true;
    return false;
  }
  bool onCardFd(int fd) {
    std::lock_guard<std::mutex> lock(m_);
    return cardFds_.count(fd) != 0;
  }
  std::mutex m_;
  std::vector<std::filesystem::path> places_;
  std::set<int> cardFds_;
};

}  // namespace failingcard
