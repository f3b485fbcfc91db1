#pragma once

// Scoped diagnostics: an operation opens a trace on entry with its qualified
// name and logs through it. This build keeps every call site but compiles the
// tracer to nothing, so the per-pixel paths pay no cost for it.
class ScopeTrace {
public:
    // announce is set for once-per-call operations, clear for per-pixel ones.
    ScopeTrace(const char* /*name*/, bool /*announce*/) noexcept {}
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;

    // printf-style; the format attribute keeps the call sites honest for a
    // build that prints them.
    __attribute__((format(printf, 2, 3))) void Debug(const char* /*format*/, ...) const noexcept {}
    __attribute__((format(printf, 2, 3))) void Warn(const char* /*format*/, ...) const noexcept {}
    __attribute__((format(printf, 2, 3))) void Error(const char* /*format*/, ...) const noexcept {}
};
