#pragma once

#include <cstddef>
#include <cstdint>

// The marking-system client: a plain function interface over three opaque
// contexts. Nothing is thrown to the caller; failures are null results or
// integer codes, and every log line goes to the callback given to
// dapi_fr_init (none when it is null).
//
// Order of use: dapi_fr_init, dapi_crpt_ctx_make under it, any number of
// dapi_crpt_exchange calls; per answer dapi_crpt_interpreter_ctx_make, any
// number of dapi_crpt_interpreter_check_code, dapi_crpt_interpreter_ctx_free;
// finally dapi_crpt_ctx_free and dapi_fr_deinit.

struct dapi_fr_context;
struct dapi_crpt_exchange_context;
struct dapi_crpt_interpreter_context;

// (user data, level 0 trace .. 4 error, complete NUL-terminated line, its
// length in bytes). The text is valid only during the call.
using dapi_log_callback = void (*)(void *user_data, int level, const char *text, std::size_t length);

// Results of dapi_crpt_exchange.
inline constexpr int DAPI_OK = 0;
inline constexpr int DAPI_INVALID_ARGUMENT = 2;
inline constexpr int DAPI_IO_ERROR = 10;
inline constexpr int DAPI_OTHER_ERROR = 4096;

// Root context. `config` (may be null) is a JSON object with the integer keys
// admin_password, user_password and fs_table; anything else keeps defaults.
dapi_fr_context *dapi_fr_init(const char *config, dapi_log_callback callback, void *user_data);
void dapi_fr_deinit(dapi_fr_context *context);

// Exchange context from a counted JSON configuration: token (required),
// timeout (ms), cdn_list_lifetime (hours), fs_serial, cdn_list_uri,
// force_cdn_uri, ca_cert_path.
dapi_crpt_exchange_context *dapi_crpt_ctx_make(dapi_fr_context *parent, const char *config, std::size_t length);
void dapi_crpt_ctx_free(dapi_crpt_exchange_context *context);

// One POST of `body` to `target` on the best CDN host (or the forced host).
// Copies at most answer_size body bytes (no terminator). timeout_ms may be
// null (the context's time-out applies).
int dapi_crpt_exchange(dapi_crpt_exchange_context *context, const char *target, const char *body,
                       std::size_t body_length, char *answer, std::size_t answer_size, std::size_t *answer_length,
                       int *http_status, const std::uint64_t *timeout_ms);

// Interpreter of a codes-check answer; null when the answer is unusable.
dapi_crpt_interpreter_context *dapi_crpt_interpreter_ctx_make(dapi_fr_context *parent, const char *text,
                                                              std::size_t length);
void dapi_crpt_interpreter_ctx_free(dapi_crpt_interpreter_context *context);
// Writes the verdict for one code through `reason`: 0 may be sold, 1..7 the
// prohibition reason, -1 nothing usable about the code. Always returns 0.
int dapi_crpt_interpreter_check_code(dapi_crpt_interpreter_context *context, const char *code,
                                     std::size_t code_length, std::int64_t price, std::int64_t *reason);
