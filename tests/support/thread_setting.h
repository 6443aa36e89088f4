// Setting TENSORSTEP_NUM_THREADS from a test, which the gateways read at every call.
//
// On Windows the variable goes through _putenv_s, which the plug-ins' C runtime shares; there an
// empty value removes the variable, which means one thread just as an empty value does.
#ifndef TENSORSTEP_TESTS_THREAD_SETTING_H
#define TENSORSTEP_TESTS_THREAD_SETTING_H

#include <cstdlib>
#include <string>

namespace test_support {

constexpr const char* kThreadVariable = "TENSORSTEP_NUM_THREADS";

// The value of TENSORSTEP_NUM_THREADS during a call.
struct ThreadSetting {
    enum Kind { Inherit, Unset, Value };
    Kind kind = Inherit;  // Inherit: leave the environment as the test was started with it
    std::string value;

    static ThreadSetting unset() { return {Unset, {}}; }
    static ThreadSetting of(std::string v) { return {Value, std::move(v)}; }
    std::string describe() const {
        return kind == Inherit ? "as inherited" : kind == Unset ? "unset" : "\"" + value + "\"";
    }
};

// Sets the variable to `value`, or removes it for nullptr.
inline void set_thread_variable(const char* value) {
#if defined(_WIN32)
    _putenv_s(kThreadVariable, value ? value : "");
#else
    if (value)
        setenv(kThreadVariable, value, 1);
    else
        unsetenv(kThreadVariable);
#endif
}

// Applies a setting for as long as it lives and then puts back what was there before.
struct ThreadSettingScope {
    explicit ThreadSettingScope(const ThreadSetting& s) {
        if (s.kind == ThreadSetting::Inherit) return;
        const char* now = std::getenv(kThreadVariable);
        had_value = now != nullptr;
        if (now) previous = now;
        restore = true;
        set_thread_variable(s.kind == ThreadSetting::Unset ? nullptr : s.value.c_str());
    }
    ~ThreadSettingScope() {
        if (restore) set_thread_variable(had_value ? previous.c_str() : nullptr);
    }
    ThreadSettingScope(const ThreadSettingScope&) = delete;
    ThreadSettingScope& operator=(const ThreadSettingScope&) = delete;

    bool restore = false;
    bool had_value = false;
    std::string previous;
};

}  // namespace test_support

#endif
