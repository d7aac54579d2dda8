// A run that writes records on the strength of what it read: the accounting export
// decides from CONTROLEXPORT which days to skip and records the checksums of what it
// wrote. Another workstation writing between those reads and the writes would make the
// records lie, so the run holds the record store's write lock from before its first
// read to its end.
//
// begin() takes the lock, waiting up to the time-out for another process's run or
// import to end; commit() makes the run's writes durable together; anything else takes
// them back (rollback(), or the destructor). Other processes keep reading meanwhile;
// their writes wait. A run begun inside another one of this process joins it: only the
// outermost commits, and a failed inner run makes the outer one roll back.
//
// Followers tie work outside the records to the outermost run's commit: the accounting
// export's file is published only once the days it holds are durably recorded, and is
// never published when they are not (host/runtime/publication_journal.h).
#pragma once

#include <memory>

namespace host {

class CommitFollower {
 public:
  virtual ~CommitFollower() = default;
  // Inside the run's transaction, just before its commit; false (error state set) makes
  // the run roll back instead.
  virtual bool before_commit() = 0;
  // After the commit made the run's writes durable; false (error state set) when the
  // follower could not do its part.
  virtual bool after_commit() = 0;
  // The run's writes were taken back (or never began).
  virtual void after_rollback() = 0;
};

class WriteRun {
 public:
  WriteRun() = default;
  WriteRun(const WriteRun&) = delete;
  WriteRun& operator=(const WriteRun&) = delete;
  ~WriteRun();

  // False, with the error state set (32 "File Is Locked ..." after the time-out, or the
  // record store's reason: a database that cannot be written), when the lock cannot be
  // taken.
  bool begin(int timeout_seconds);
  // False, with the error state set, when the writes could not be made durable; they
  // are then taken back.
  bool commit();
  void rollback();
  bool active() const { return active_; }
  // True when a run begun inside this one was taken back: this one cannot commit.
  bool inner_run_failed() const;
  // Binds `follower` to the outermost run's end: its commit (before and after) or its
  // rollback. Without an active run the follower is told of a rollback at once.
  void follow(std::unique_ptr<CommitFollower> follower);
  // True while a run of this process is active.
  static bool any_active();

 private:
  bool fail_commit();
  bool active_ = false;
  bool outermost_ = false;
};

// The time a run waits for another workstation's run before it gives up.
constexpr int kWriteRunTimeoutSeconds = 10;

}  // namespace host
