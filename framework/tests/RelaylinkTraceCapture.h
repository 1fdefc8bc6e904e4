#pragma once

// The texts the messaging code traces through the hub's trace service, with the categories a
// test enables, for the life of the object.

#include "cflhub/CflTrace.h"

#include "svtest/ScopedEnv.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fwtest {

class RelaylinkTraceCapture {
public:
    // `categories` as CFL_TRACE takes them (comma-separated).
    explicit RelaylinkTraceCapture(const char* categories)
        : m_env(std::make_unique<svtest::ScopedEnv>("CFL_TRACE", categories)) {
        CflTrace_setHook(&RelaylinkTraceCapture::Collect, this);
    }
    // The variable is put back first, so that the service reads it as it was.
    ~RelaylinkTraceCapture() {
        m_env.reset();
        CflTrace_setHook(nullptr, nullptr);
    }
    RelaylinkTraceCapture(const RelaylinkTraceCapture&) = delete;
    RelaylinkTraceCapture& operator=(const RelaylinkTraceCapture&) = delete;

    // Every text without its category and indentation: printed lines as printed, scope
    // entries and exits as "> name" and "< name" without source location or line end.
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    // The printed lines only.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const std::string& t : texts()) {
            if (t.rfind("> ", 0) != 0 && t.rfind("< ", 0) != 0)
                out.push_back(t);
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.clear();
    }

private:
    static void Collect(void* user, const char* text) {
        auto* self = static_cast<RelaylinkTraceCapture*>(user);
        std::string t = text;
        const size_t close = t.find("] ");
        if (t.rfind("[", 0) == 0 && close != std::string::npos)
            t.erase(0, close + 2);
        t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
        if (t.rfind("> ", 0) == 0 || t.rfind("< ", 0) == 0) {
            if (!t.empty() && t.back() == '\n')
                t.pop_back();
            const size_t location = t.rfind(" (");
            if (t[0] == '>' && location != std::string::npos && t.back() == ')')
                t.erase(location);
        }
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_texts.push_back(t);
    }

    std::unique_ptr<svtest::ScopedEnv> m_env;
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

} // namespace fwtest
