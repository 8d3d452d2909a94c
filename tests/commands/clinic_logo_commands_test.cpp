// The clinic logo commands as the page calls them: picks through a scripted
// dialog of real image files, the upload's refresh-and-retry rule, the fetch's
// checks of what the service sends, and the removal, against the loopback fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_harness.h"
#include "fake_service/demo_routes.h"
#include "files/fake_file_dialog.h"
#include "files/temp_folder.h"
#include "logo/logo_pick.h"
#include "media/fixtures.h"
#include "media/clinic_logo.h"
#include "util/base64.h"

namespace sormavine::test {
namespace {

const char* const kLogoPath = "me/clinic/logo";
const char* const kClinicId = "8c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f";

const CommandError kUnauthorized = CommandError::make("unauthorized", "Entre novamente para continuar.");
const CommandError kNetworkError = CommandError::make(
    "network_error", "Não foi possível conectar ao Sormavine. Verifique sua rede e tente novamente.");
const CommandError kNotStaged = CommandError::make("staged_file_not_found", "Selecione a logomarca novamente.");
const CommandError kFetchedInvalid = CommandError::make("invalid_file", "A logo da clínica é inválida.");
const CommandError kPickInvalid = CommandError::make("invalid_file", "Não foi possível preparar essa logomarca.");
const CommandError kPickUnsupported =
    CommandError::make("unsupported_file", "Use uma logomarca JPEG, PNG ou WebP. SVG não é aceito por segurança.");

media::Image gradient(std::uint32_t w, std::uint32_t h, std::uint8_t channels) {
    return make_pixels(w, h, channels, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90,
                                           static_cast<std::uint8_t>(x < 8 ? 0 : 255)};
    });
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

FakeReply session_reply(const std::string& access, const std::string& refresh) {
    return FakeReply::text(200,
                           R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
                               R"(","expires_in_seconds":3600,"needs_onboarding":false,"user":{"id":"u-1","full_name":"Ana Souza","crm":"123456","crm_uf":"SP","role":"physician"}})",
                           "application/json");
}

CommandError with_status(CommandError error, std::uint16_t status) {
    error.status = status;
    return error;
}

const Json kClinicWithLogo = Json{{"id", kClinicId}, {"has_logo", true}};

class ClinicLogoCommands : public CommandHarness {
protected:
    void SetUp() override {
        CommandHarness::SetUp();
        state->file_dialog = dialog;
    }

    // A logo staged as a pick leaves it.
    Uuid stage(const Bytes& bytes = Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}) {
        Uuid id = Uuid::new_v4();
        state->staged_logos.stage({{id, StagedLogo{bytes, "logo.png", "image/png"}}});
        return id;
    }
    bool staged(const Uuid& id) {
        return state->staged_logos.snapshot().contains(id);
    }
    std::size_t staged_count() {
        return state->staged_logos.snapshot().size();
    }

    // Picks the file written from `bytes`.
    CommandOutcome pick(const Bytes& bytes, const std::string& name = "logo") {
        std::string path = folder.path(name);
        write_bytes(path, bytes);
        dialog->answer = {path};
        return outcome("pick_clinic_logo");
    }

    std::shared_ptr<FakeFileDialog> dialog = std::make_shared<FakeFileDialog>();
    TempFolder folder;
};

// ---- pick ----

TEST_F(ClinicLogoCommands, PickPreparesRealFilesAndRepliesTheStagedLogo) {
    struct Case {
        const char* name;
        Bytes file;
        const char* file_name;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"JPEG turned a quarter by its Exif", with_jpeg_exif(jpeg_file(gradient(1000, 600, 3)), exif_tiff(6, true)),
         "logo.jpg", 480, 800},
        {"PNG with transparency", png_of(gradient(40, 20, 4)), "logo.png", 40, 20},
        {"opaque lossy WebP", webp_file(gradient(1600, 400, 3), false), "logo.jpg", 800, 200},
        {"WebP with transparency", webp_file(gradient(30, 30, 4), true), "logo.png", 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = pick(c.file);
        ASSERT_TRUE(result.has_value());
        auto reply = nlohmann::ordered_json::parse(result->text());
        std::vector<std::string> keys;
        for (const auto& [key, value] : reply.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "fileName", "outputBytes", "width", "height", "previewDataUrl"}));
        EXPECT_EQ(reply["fileName"], c.file_name);
        EXPECT_EQ(reply["width"], c.width);
        EXPECT_EQ(reply["height"], c.height);

        // The registry holds this pick alone, and the preview shows the very
        // bytes an upload will send.
        auto id = Uuid::parse(reply["id"].get<std::string>());
        ASSERT_TRUE(id);
        EXPECT_EQ(id->to_string(), reply["id"]);
        const auto logos = state->staged_logos.snapshot();
        ASSERT_EQ(logos.size(), 1u);
        const StagedLogo& logo = logos.at(*id);
        EXPECT_EQ(logo.file_name, c.file_name);
        EXPECT_EQ(reply["outputBytes"], logo.bytes.size());
        EXPECT_EQ(reply["previewDataUrl"], data_url(logo.mime_type, logo.bytes));
    }
    ASSERT_EQ(dialog->requests.size(), 4u);
    const FileDialogRequest& request = dialog->requests[0];
    EXPECT_EQ(request.kind, FileDialogKind::OpenSingle);
    EXPECT_EQ(request.title, "Selecionar logomarca da clínica");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Imagens compatíveis");
    EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "webp"}));
}

TEST_F(ClinicLogoCommands, ASecondPickReplacesTheFirstAndFailuresKeepIt) {
    auto first = pick(png_of(gradient(20, 20, 3)));
    ASSERT_TRUE(first.has_value());
    std::string first_id = reply_of(first)["id"];
    auto second = pick(jpeg_file(gradient(20, 20, 3)));
    ASSERT_TRUE(second.has_value());
    auto second_id = *Uuid::parse(reply_of(second)["id"].get<std::string>());
    EXPECT_EQ(staged_count(), 1u);
    EXPECT_TRUE(staged(second_id));
    EXPECT_EQ(*error_of(outcome("upload_clinic_logo", {{"id", first_id}})), kNotStaged);
    EXPECT_EQ(service.count("POST", kLogoPath), 0u);

    // Nothing that fails, and no cancel, touches the registry.
    std::string fifo = folder.path("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = folder.path("huge.png");
    write_bytes(huge, png_of(gradient(4, 4, 3)));
    std::filesystem::resize_file(huge, media::kMaxLogoFileBytes + 1);
    struct Case {
        const char* name;
        std::vector<std::string> answer;
        bool unavailable;
        std::optional<CommandError> error;
    };
    const Case cases[] = {
        {"cancelled", {}, false, std::nullopt},
        {"no dialog could be shown", {}, true, kPickInvalid},
        {"missing file", {folder.path("gone.png")}, false, kPickInvalid},
        {"a folder", {folder.root().string()}, false, kPickInvalid},
        {"a FIFO with no writer", {fifo}, false, kPickInvalid},
        {"20 MiB and one byte", {huge}, false, kPickInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->answer = c.answer;
        dialog->unavailable = c.unavailable;
        auto result = outcome("pick_clinic_logo");
        if (c.error) {
            ASSERT_NE(error_of(result), nullptr);
            EXPECT_EQ(*error_of(result), *c.error);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->text(), "null");
        }
        EXPECT_EQ(staged_count(), 1u);
        EXPECT_TRUE(staged(second_id));
    }
    dialog->unavailable = false;
    for (const Bytes& content : {Bytes{}, to_bytes("GIF89a\x01\x00\x01\x00"), to_bytes("<svg xmlns=\"\"/>")}) {
        auto result = pick(content, "logo.png");
        ASSERT_NE(error_of(result), nullptr);
        EXPECT_EQ(*error_of(result), content.empty() ? kPickInvalid : kPickUnsupported);
        EXPECT_TRUE(staged(second_id));
    }
}

TEST(LogoFileRead, ReadsAtMostTheLimitPlusOneAndOnlyRegularFiles) {
    TempFolder folder;
    std::string path = folder.path("f");
    write_bytes(path, Bytes(100, 7));
    EXPECT_EQ(read_logo_file(path, 100)->size(), 100u);
    EXPECT_FALSE(read_logo_file(path, 99).has_value());
    EXPECT_FALSE(read_logo_file("/dev/zero", 100).has_value());
}

// ---- upload ----

TEST_F(ClinicLogoCommands, UploadSendsTheOneLogoPartAndRemovesItOnlyAfterSuccess) {
    Bytes bytes = to_bytes(std::string("\x89PNG\r\n\x1a\n") + std::string(3000, 'x'));
    Uuid id = stage(bytes);
    service.reply("POST", kLogoPath, FakeReply::json(200, kClinicWithLogo));
    auto result = outcome("upload_clinic_logo", {{"id", id.to_string()}});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(reply_of(result), kClinicWithLogo);
    auto sent = service.requests_to("POST", kLogoPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bearer(), "old");
    auto parts = parse_form_data(sent[0].header("Content-Type").value_or(""), sent[0].body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].name, "logo");
    EXPECT_EQ((*parts)[0].file_name, "logo.png");
    EXPECT_EQ((*parts)[0].content_type, "image/png");
    EXPECT_EQ((*parts)[0].data, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(staged(id));
    EXPECT_EQ(*error_of(outcome("upload_clinic_logo", {{"id", id.to_string()}})), kNotStaged);
    EXPECT_EQ(service.count("POST", kLogoPath), 1u);
}

// Each row scripts the logo route's replies in order (a function may act
// before answering, as another request would meanwhile).
TEST_F(ClinicLogoCommands, UploadRetryMatrix) {
    struct Case {
        const char* name;
        std::vector<std::function<FakeReply(ApiClient&)>> replies;
        std::optional<FakeReply> refresh;
        std::optional<CommandError> error;  // none: the clinic comes back
        std::vector<std::string> bearers;
        std::size_t refreshes;
        std::optional<std::string> token_after;
        std::optional<std::string> stored_after;
    };
    auto status = [](unsigned code) {
        return [code](ApiClient&) { return FakeReply::error(code, "unauthorized", "Sessão expirada."); };
    };
    auto ok = [](ApiClient&) { return FakeReply::json(200, kClinicWithLogo); };
    const CommandError refused = with_status(CommandError::make("unauthorized", "Sessão expirada."), 401);
    const Case cases[] = {
        {"401, same token: one refresh, one retry", {status(401), ok}, session_reply("new", "refresh-new"),
         std::nullopt, {"old", "new"}, 1, "new", "refresh-new"},
        {"401 after another request refreshed: retry with its token",
         {[](ApiClient& api) {
              api.set_access_token("newer");
              return FakeReply::error(401, "unauthorized", "Sessão expirada.");
          },
          ok},
         std::nullopt, std::nullopt, {"old", "newer"}, 0, "newer", "refresh-old"},
        {"401 after another request ended the session: nothing cleared",
         {[](ApiClient& api) {
              api.set_access_token(std::nullopt);
              return FakeReply::error(401, "unauthorized", "Sessão expirada.");
          }},
         std::nullopt, kUnauthorized, {"old"}, 0, std::nullopt, "refresh-old"},
        {"second 401: session cleared", {status(401), status(401)}, session_reply("new", "refresh-new"), kUnauthorized,
         {"old", "new"}, 1, std::nullopt, std::nullopt},
        {"refresh refused: session cleared", {status(401)}, FakeReply::error(401, "unauthorized", "Sessão expirada."),
         refused, {"old"}, 1, std::nullopt, std::nullopt},
        {"refresh unreachable: session kept", {status(401)}, FakeReply{.reset = true}, kNetworkError, {"old"}, 1,
         "old", "refresh-old"},
        {"transport error: no second request", {[](ApiClient&) { return FakeReply{.reset = true}; }}, std::nullopt,
         kNetworkError, {"old"}, 0, "old", "refresh-old"},
        {"retry's transport error", {status(401), [](ApiClient&) { return FakeReply{.reset = true}; }},
         session_reply("new", "refresh-new"), kNetworkError, {"old", "new"}, 1, "new", "refresh-new"},
        {"2xx that is not JSON",
         {[](ApiClient&) { return FakeReply::text(200, "<html>", "text/html"); }}, std::nullopt,
         CommandError::make("invalid_server_response",
                            "O servidor devolveu uma resposta incompatível com esta versão do aplicativo."),
         {"old"}, 0, "old", "refresh-old"},
        {"service refusal carries its status",
         {[](ApiClient&) { return FakeReply::error(422, "logo_rejected", "Logomarca recusada."); }}, std::nullopt,
         with_status(CommandError::make("logo_rejected", "Logomarca recusada."), 422), {"old"}, 0, "old", "refresh-old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->set_token("refresh-old");
        client->set_access_token("old");
        service.clear_requests();
        auto next = std::make_shared<std::atomic<std::size_t>>(0);
        ApiClient* api = client;
        auto replies = c.replies;
        service.route("POST", kLogoPath, [next, api, replies](const RecordedRequest&) {
            std::size_t i = (*next)++;
            return i < replies.size() ? replies[i](*api) : FakeReply::error(500, "unexpected", "unexpected");
        });
        service.reply("POST", "auth/refresh", c.refresh.value_or(FakeReply::error(500, "unexpected", "unexpected")));
        Uuid id = stage();

        auto result = outcome("upload_clinic_logo", {{"id", id.to_string()}});
        if (c.error) {
            ASSERT_NE(error_of(result), nullptr);
            EXPECT_EQ(*error_of(result), *c.error);
            EXPECT_TRUE(staged(id));
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(reply_of(result), kClinicWithLogo);
            EXPECT_FALSE(staged(id));
        }
        std::vector<std::string> bearers;
        for (const auto& request : service.requests_to("POST", kLogoPath)) bearers.push_back(request.bearer().value_or(""));
        EXPECT_EQ(bearers, c.bearers);
        EXPECT_EQ(service.count("POST", "auth/refresh"), c.refreshes);
        EXPECT_EQ(client->access_token(), c.token_after);
        EXPECT_EQ(store->token(), c.stored_after);
    }
}

TEST_F(ClinicLogoCommands, UploadWithoutATokenSendsNothing) {
    client->set_access_token(std::nullopt);
    Uuid id = stage();
    EXPECT_EQ(*error_of(outcome("upload_clinic_logo", {{"id", id.to_string()}})), kUnauthorized);
    EXPECT_EQ(service.requests().size(), 0u);
    EXPECT_TRUE(staged(id));
    EXPECT_EQ(store->token(), "refresh-old");
}

// Requests that meet a 401 while the upload retries wait for it, so one
// refresh serves them all: the lock is held through the retry.
TEST_F(ClinicLogoCommands, UploadRetriesUnderTheRefreshLock) {
    auto held_during_retry = std::make_shared<std::optional<bool>>();
    ApiClient* api = client;
    service.enqueue("POST", kLogoPath, FakeReply::error(401, "unauthorized", "Sessão expirada."));
    service.route("POST", kLogoPath, [api, held_during_retry](const RecordedRequest&) {
        bool free = api->refresh_lock().try_lock();
        if (free) api->refresh_lock().unlock();
        *held_during_retry = !free;
        return FakeReply::json(200, kClinicWithLogo);
    });
    service.reply("POST", "auth/refresh", session_reply("new", "refresh-new"));
    Uuid id = stage();
    ASSERT_TRUE(outcome("upload_clinic_logo", {{"id", id.to_string()}}).has_value());
    EXPECT_EQ(*held_during_retry, true);
    EXPECT_TRUE(client->refresh_lock().try_lock());
    client->refresh_lock().unlock();
}

// ---- fetch ----

TEST_F(ClinicLogoCommands, FetchChecksTheTypeAndSizeBeforeTheDataUrl) {
    constexpr std::size_t kMax = 2097152;
    auto typed = [](std::optional<std::string> type, std::string body) {
        FakeReply reply;
        if (type) reply.headers.emplace_back("Content-Type", *type);
        reply.body = std::move(body);
        return reply;
    };
    FakeReply chunked_over = typed("image/png", std::string(kMax + 1, 'p'));
    chunked_over.chunked = 65536;
    FakeReply cut = typed("image/png", std::string(5000, 'p'));
    cut.cut_after = 100;
    struct Case {
        const char* name;
        FakeReply reply;
        std::optional<std::string> data_url;
        std::optional<CommandError> error;
    };
    const Case cases[] = {
        {"png", typed("image/png", "abc"), "data:image/png;base64,YWJj", {}},
        {"jpeg", typed("image/jpeg", "ab"), "data:image/jpeg;base64,YWI=", {}},
        {"webp of 10 bytes", typed("image/webp", "0123456789"), "data:image/webp;base64,MDEyMzQ1Njc4OQ==", {}},
        {"capitals", typed("image/PNG", "abc"), {}, kFetchedInvalid},
        {"a parameter", typed("image/png; q=1", "abc"), {}, kFetchedInvalid},
        {"svg", typed("image/svg+xml", "<svg/>"), {}, kFetchedInvalid},
        {"no type", typed(std::nullopt, "abc"), {}, kFetchedInvalid},
        {"empty body", typed("image/png", ""), {}, kFetchedInvalid},
        {"2 MiB and one byte announced", typed("image/png", std::string(kMax + 1, 'p')), {}, kFetchedInvalid},
        {"2 MiB and one byte chunked", chunked_over, {}, kFetchedInvalid},
        {"body broken off", cut, {}, kNetworkError},
        {"404 with the service's error", FakeReply::error(404, "logo_not_found", "Esta clínica não tem logomarca."), {},
         with_status(CommandError::make("logo_not_found", "Esta clínica não tem logomarca."), 404)},
    };
    const std::string path = std::string("me/clinics/") + kClinicId + "/logo";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.reply("GET", path, c.reply);
        // Upper case on the page's side, lower case in the path.
        std::string upper(kClinicId);
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        auto result = outcome("get_clinic_logo", {{"clinicId", upper}});
        if (c.error) {
            ASSERT_NE(error_of(result), nullptr);
            EXPECT_EQ(*error_of(result), *c.error);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(reply_of(result), *c.data_url);
        }
    }
    EXPECT_EQ(service.count("GET", path), std::size(cases));

    service.reply("GET", path, typed("image/png", std::string(kMax, 'p')));
    auto largest = outcome("get_clinic_logo", {{"clinicId", kClinicId}});
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(reply_of(largest).get<std::string>().size(), std::string("data:image/png;base64,").size() + kMax / 3 * 4 + 4);
}

// ---- removal ----

TEST_F(ClinicLogoCommands, DeleteSendsJsonNullAndRepliesTheClinic) {
    Uuid id = stage();
    Json clinic{{"id", kClinicId}, {"has_logo", false}};
    service.reply("DELETE", kLogoPath, FakeReply::json(200, clinic));
    auto result = outcome("delete_clinic_logo");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(reply_of(result), clinic);
    auto sent = service.requests_to("DELETE", kLogoPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "null");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(staged(id));
}

// ---- the demo script of the service ----

TEST_F(ClinicLogoCommands, PickedLogoTravelsToTheServiceAndBack) {
    install_demo_routes(service);
    auto challenge = client->send_public(HttpMethod::Post, "auth/sms/request",
                                         Json{{"purpose", "phone_access"}, {"phone_e164", "+5511987654321"}});
    auto id = read_json_response(*challenge).value()["challenge_id"];
    auto session = client->send_public(HttpMethod::Post, "auth/whatsapp/verify",
                                       Json{{"challenge_id", id}, {"code", "123456"}});
    client->set_access_token(read_json_response(*session).value()["access_token"].get<std::string>());

    auto picked = pick(png_of(gradient(40, 20, 4)));
    ASSERT_TRUE(picked.has_value());
    std::string preview = reply_of(picked)["previewDataUrl"];
    auto uploaded = outcome("upload_clinic_logo", {{"id", reply_of(picked)["id"]}});
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_EQ(reply_of(uploaded)["has_logo"], true);
    EXPECT_EQ(reply_of(outcome("get_clinic_logo", {{"clinicId", kClinicId}})), preview);
    auto removed = outcome("delete_clinic_logo");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(reply_of(removed)["has_logo"], false);
    EXPECT_EQ(error_of(outcome("get_clinic_logo", {{"clinicId", kClinicId}}))->status, 404);
}

}  // namespace
}  // namespace sormavine::test
