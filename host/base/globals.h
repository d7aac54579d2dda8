// The host's global request and response codes, used when one procedure calls another:
// GlobalRequest 4 asks a lookup to select a record; GlobalResponse 1 means the called
// procedure completed, 2 that it was cancelled.
#pragma once

#include <cstdint>

namespace host {

constexpr int32_t kSelectRecord = 4;
constexpr int32_t kRequestCompleted = 1;
constexpr int32_t kRequestCancelled = 2;

extern int32_t GlobalRequest;
extern int32_t GlobalResponse;

}  // namespace host
