// A stand-in of the driver library classic_json_tarnekx for the Lirion
// tests: the two exports kkt_driver::request and kkt_driver::response under
// their C++ names, answering each task by its "type" from a script the test
// sets through the control exports (lirionscript_*). A type without an
// answer gives nothing (request returns 0). "{n}" in an answer becomes the
// request's number (1 for the first since the last reset). Every request is
// kept for the test to read.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define LIRIONSCRIPT_EXPORT __attribute__((visibility("default")))

namespace {

struct Script
{
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    // Answers used once each, before the standing answer of their type.
    std::map<std::string, std::deque<std::string>> onceAnswers;
    std::vector<std::string> requests;
    std::string pending;
    bool hasPending = false;
    int delayMs = 0;
};

Script &script()
{
    static Script s;
    return s;
}

// The text of the top-level "type" of a JSON task (compact or indented);
// "" when none.
std::string scriptTypeOf(const std::string &task)
{
    int depth = 0;
    std::string lastString;
    bool keyIsType = false;
    for (std::size_t i = 0; i < task.size(); ++i) {
        const char c = task[i];
        if (c == '"') {
            std::string text;
            for (++i; i < task.size() && task[i] != '"'; ++i) {
                if (task[i] == '\\' && i + 1 < task.size())
                    ++i;
                text += task[i];
            }
            if (keyIsType && depth == 1)
                return text;
            lastString = text;
            continue;
        }
        if (c == ':') {
            keyIsType = lastString == "type";
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        if (c == ',' || c == '{' || c == '[')
            keyIsType = false;
        lastString.clear();
    }
    return {};
}

} // namespace

namespace kkt_driver {

LIRIONSCRIPT_EXPORT int request(const char *task)
{
    Script &s = script();
    std::string answer;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const std::string text = task ? task : "";
        s.requests.push_back(text);
        const std::string type = scriptTypeOf(text);
        auto &once = s.onceAnswers[type];
        if (!once.empty()) {
            answer = once.front();
            once.pop_front();
        } else {
            const auto found = s.answers.find(type);
            if (found == s.answers.end())
                return 0;
            answer = found->second;
        }
        const std::string number = std::to_string(s.requests.size());
        for (std::size_t at = answer.find("{n}"); at != std::string::npos; at = answer.find("{n}", at))
            answer.replace(at, 3, number);
        delay = s.delayMs;
    }
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pending = answer;
    s.hasPending = true;
    return static_cast<int>(answer.size()) + 1;
}

LIRIONSCRIPT_EXPORT bool response(char *buffer)
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.hasPending || !buffer)
        return false;
    std::memcpy(buffer, s.pending.c_str(), s.pending.size() + 1);
    s.pending.clear();
    s.hasPending = false;
    return true;
}

} // namespace kkt_driver

extern "C" {

// Forgets the script, the requests and a pending answer.
LIRIONSCRIPT_EXPORT void lirionscript_reset()
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answers.clear();
    s.onceAnswers.clear();
    s.requests.clear();
    s.pending.clear();
    s.hasPending = false;
    s.delayMs = 0;
}

// The answer to tasks of `type`; a null answer removes it.
LIRIONSCRIPT_EXPORT void lirionscript_answer(const char *type, const char *answer)
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (answer)
        s.answers[type] = answer;
    else
        s.answers.erase(type);
}

// The answer to the next task of `type` only (queued after earlier ones).
LIRIONSCRIPT_EXPORT void lirionscript_answer_once(const char *type, const char *answer)
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.onceAnswers[type].push_back(answer ? answer : "");
}

// Every answered request waits this long first.
LIRIONSCRIPT_EXPORT void lirionscript_delay(int ms)
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.delayMs = ms;
}

LIRIONSCRIPT_EXPORT int lirionscript_count()
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.requests.size());
}

// Copies request `index` (from 0) into `buffer` of `size` bytes, cut and
// terminated; its full length, -1 for no such request.
LIRIONSCRIPT_EXPORT int lirionscript_request(int index, char *buffer, int size)
{
    Script &s = script();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (index < 0 || index >= static_cast<int>(s.requests.size()))
        return -1;
    const std::string &text = s.requests[static_cast<std::size_t>(index)];
    if (buffer && size > 0) {
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

} // extern "C"
