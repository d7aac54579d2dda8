// A record store that fails on demand, for the tests of what a run keeps when the
// records fail under it: it passes every call to the head office's own store (SQLite or
// the server) and makes the chosen one fail as the engine would, with the error state
// set (90 and a reason naming the fault).
//
//   auto& faults = testing_support::FaultyStore::install();
//   faults.fail_write(3);    // the third add, rewrite or delete from now fails
//   faults.fail_commit();    // every commit of a host transaction fails
//   faults.fail_read(10);    // the tenth get or walk step from now fails
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/base/error_state.h"
#include "host/store/record_store.h"

namespace testing_support {

class FaultyStore : public host::RecordStore {
 public:
  explicit FaultyStore(std::unique_ptr<host::RecordStore> real) : real_(std::move(real)) {}

  // Wraps the store of the current folder's head office and installs the wrapper.
  static FaultyStore& install() {
    std::unique_ptr<host::RecordStore> real = host::RecordStore::open_for_current_folder();
    EXPECT_TRUE(real) << host::ERROR();
    auto faulty = std::make_unique<FaultyStore>(std::move(real));
    FaultyStore& ref = *faulty;
    host::RecordStore::install(std::move(faulty));
    return ref;
  }

  void fail_write(int nth) { write_countdown_ = nth; }
  void fail_commit(bool on = true) { fail_commit_ = on; }
  void fail_read(int nth) { read_countdown_ = nth; }
  int writes_seen() const { return writes_; }

  bool create_storage(const host::FileSchema& s) override { return real_->create_storage(s); }
  bool erase_all(const host::FileSchema& s) override { return write_fails() ? false : real_->erase_all(s); }
  int64_t count(const host::FileSchema& s) override { return real_->count(s); }
  host::ReadResult get(const host::FileSchema& s, int key, const std::vector<host::FieldValue>& v, void* b,
                       int64_t& row) override {
    return read_fails(s) ? host::ReadResult::kFailed : real_->get(s, key, v, b, row);
  }
  host::ReadResult get_row(const host::FileSchema& s, int64_t row, void* b) override {
    return read_fails(s) ? host::ReadResult::kFailed : real_->get_row(s, row, b);
  }
  bool insert(const host::FileSchema& s, const void* b, int64_t& row) override {
    return write_fails() ? false : real_->insert(s, b, row);
  }
  host::ReadResult update(const host::FileSchema& s, int64_t row, const void* b) override {
    return write_fails() ? host::ReadResult::kFailed : real_->update(s, row, b);
  }
  bool erase(const host::FileSchema& s, int64_t row) override { return write_fails() ? false : real_->erase(s, row); }
  host::RecordWalk* walk(const host::FileSchema& s, const host::WalkSpec& spec, const std::vector<host::FieldValue>& v,
                         int64_t row) override {
    host::RecordWalk* inner = real_->walk(s, spec, v, row);
    if (!inner) return nullptr;
    auto& wrapper = walks_[inner];
    if (!wrapper) wrapper = std::make_unique<Walk>(*this, inner, s);
    return wrapper.get();
  }
  bool begin_stream() override { return real_->begin_stream(); }
  bool end_stream() override { return real_->end_stream(); }
  bool begin_transaction(int timeout) override { return real_->begin_transaction(timeout); }
  bool commit() override {
    if (fail_commit_) {
      host::set_error(host::kFileSystemError, "commit failed (test fault)");
      return false;
    }
    return real_->commit();
  }
  bool rollback() override {
    bool ok = real_->rollback();
    touch_all();
    return ok;
  }
  bool in_transaction() const override { return real_->in_transaction(); }
  bool grouping() const override { return real_->grouping(); }

 private:
  class Walk : public host::RecordWalk {
   public:
    Walk(FaultyStore& store, host::RecordWalk* inner, const host::FileSchema& schema)
        : store_(store), inner_(inner), schema_(schema) {}
    host::ReadResult next(void* buffer, int64_t& row) override {
      return store_.read_fails(schema_) ? host::ReadResult::kFailed : inner_->next(buffer, row);
    }
    void stop() override { inner_->stop(); }

   private:
    FaultyStore& store_;
    host::RecordWalk* inner_;
    const host::FileSchema& schema_;
  };

  bool write_fails() {
    ++writes_;
    if (write_countdown_ <= 0 || --write_countdown_ > 0) return false;
    host::set_error(host::kFileSystemError, "write failed (test fault)");
    return true;
  }
  bool read_fails(const host::FileSchema& schema) {
    if (read_countdown_ <= 0 || --read_countdown_ > 0) return false;
    host::set_error(host::kFileSystemError, "read of " + std::string(schema.storage) + " failed (test fault)");
    return true;
  }

  std::unique_ptr<host::RecordStore> real_;
  std::map<host::RecordWalk*, std::unique_ptr<Walk>> walks_;
  int write_countdown_ = 0;
  int read_countdown_ = 0;
  int writes_ = 0;
  bool fail_commit_ = false;
};

}  // namespace testing_support
