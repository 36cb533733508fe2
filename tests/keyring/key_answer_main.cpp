// varnex-key-answer [--within-ms N] [--prompt-within-ms N]: answers one "key?" from the Secret
// Service keychain, as the shell does, and prints the reply line. The "[Secrets] " log line, if
// any, goes to stderr.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/secret_service/keychain_secret_service.hpp"
#include "platform/linux/secret_service/random_getrandom.hpp"
#include "src/key/key.hpp"

int main(int argc, char** argv) {
    auto within = platform::linux_backend::keychain_answer_within;
    auto prompt_within = platform::linux_backend::keychain_prompt_within;
    for (int i = 1; i + 1 < argc; i += 2) {
        auto value = std::chrono::milliseconds(std::stoll(argv[i + 1]));
        if (std::strcmp(argv[i], "--within-ms") == 0)
            within = value;
        else if (std::strcmp(argv[i], "--prompt-within-ms") == 0)
            prompt_within = value;
        else
            return 2;
    }
    auto keychain = platform::linux_backend::make_secret_service_keychain(within, prompt_within);
    auto reply = varnex::key::answer_with(*keychain, platform::linux_backend::random_bytes, "key?");
    if (!reply) return 2;
    std::printf("%s\n", reply->c_str());
    return 0;
}
