#pragma once
// The desktop secret store that keeps the refresh token.
#include <memory>
#include <optional>
#include <string>

#include "error/command_error.h"

namespace sormavine {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual Result<std::optional<std::string>> load_refresh_token() = 0;
    virtual Result<void> save_refresh_token(const std::string& token) = 0;
    virtual Result<void> delete_refresh_token() = 0;
    virtual bool is_available() = 0;
};

// The Secret Service store used by the program.
std::shared_ptr<SecureStore> make_keyring_store();

// Failures of the store.
namespace store_errors {
inline constexpr ErrorKind kUnavailable{"secure_store_unavailable",
                                             "O cofre seguro do sistema não está disponível. Configure-o antes de entrar."};
inline constexpr ErrorKind kReadFailed{"secure_store_unavailable",
                                            "Não foi possível ler a sessão no cofre seguro do sistema."};
inline constexpr ErrorKind kWriteFailed{"secure_store_unavailable",
                                             "Não foi possível proteger a sessão no cofre seguro do sistema."};
inline constexpr ErrorKind kDeleteFailed{"secure_store_unavailable",
                                              "Não foi possível remover a sessão do cofre seguro do sistema."};
// A blocking worker ended without a result.
inline constexpr ErrorKind kNoAnswer{"secure_store_unavailable",
                                          "O cofre seguro do sistema não respondeu. Tente novamente."};

}  // namespace store_errors

}  // namespace sormavine
