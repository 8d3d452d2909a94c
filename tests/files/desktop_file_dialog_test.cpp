/*
 * Checks the desktop file dialog against a scripted portal on a private session bus, with a
 * recording presenter behind it as the fallback. A test builds a PortalFixture and, where the
 * portal is to answer, a FakePortal on the same bus; choose_from_worker then blocks a worker in
 * choose while the test thread turns the default main context. Its nested result is read from the
 * outside in: an empty outer optional means no answer in time, an error means no dialog could be
 * shown, an inner nullopt means cancelled, and a vector holds the chosen paths.
 */
#include "files/desktop_file_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_portal.h"

namespace sormavine {
namespace {

using namespace std::chrono_literals;

// Stands in for GTK's chooser behind the portal; answers at once.
class RecordingFallback final : public DialogPresenter {
public:
    // Kept apart from the presenter, which is moved into the dialog: the test holds the same
    // Shared and reads it afterwards.
    struct Shared {
        std::vector<FileDialogRequest> requests;
        std::vector<std::thread::id> threads;
    };
    RecordingFallback(std::shared_ptr<Shared> shared, DialogChoice answer)
        : shared_(std::move(shared)), answer_(std::move(answer)) {}
    void present(const FileDialogRequest& request, GtkWindow*, Done done) override {
        shared_->requests.push_back(request);
        shared_->threads.push_back(std::this_thread::get_id());
        // Calls back before present returns, so a caller must cope with an answer that arrives
        // inside its own call.
        done(answer_);
    }

private:
    std::shared_ptr<Shared> shared_;
    DialogChoice answer_;
};

// Runs `choose` on a worker while this (main) thread runs the main loop, as
// in the program; gives up after a few seconds.
std::optional<DialogResult<DialogChoice>> choose_from_worker(FileDialog& dialog,
                                                                         const FileDialogRequest& request) {
    // Owned by the worker and this function together, so a worker left behind at the deadline
    // still has an Outcome to write to.
    struct Outcome {
        std::atomic<bool> done{false};
        DialogResult<DialogChoice> paths;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread worker([&dialog, request, outcome] {
        outcome->paths = dialog.choose(request);
        // Set after paths: the atomic store publishes the result, and the loop below reads paths
        // only once it has seen done.
        outcome->done = true;
        g_main_context_wakeup(g_main_context_default());
    });
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!outcome->done && std::chrono::steady_clock::now() < deadline) {
        // FALSE keeps the iteration from blocking, so the deadline is checked even when no event
        // comes; the short sleep stops the loop from spinning.
        g_main_context_iteration(g_main_context_default(), FALSE);
        std::this_thread::sleep_for(1ms);
    }
    if (!outcome->done) {
        // Joining here could wait forever on a choose that does not return, and destroying a
        // joinable std::thread ends the process.
        worker.detach();
        return std::nullopt;
    }
    worker.join();
    return outcome->paths;
}

struct PortalFixture {
    std::shared_ptr<RecordingFallback::Shared> fallback = std::make_shared<RecordingFallback::Shared>();
    std::shared_ptr<FileDialog> dialog;

    explicit PortalFixture(DialogChoice fallback_answer = std::nullopt) {
        (void)test::private_session_bus_address();
        dialog = make_desktop_file_dialog(
            {}, make_portal_presenter(std::make_unique<RecordingFallback>(fallback, std::move(fallback_answer))));
    }
};

const FileDialogRequest kSaveRequest{FileDialogKind::Save,
                                     "Salvar cópia do laudo",
                                     {{"Documento PDF", {"pdf"}}},
                                     "laudo-0d3f7a52-9c1b-4e2a-8b6d-5f4e3c2b1a09.pdf"};

TEST(DesktopFileDialog, PortalSaveAnswersThePathOfTheChosenUri) {
    PortalFixture f;
    test::FakePortal portal(test::private_session_bus_address(),
                            {0, {"file:///tmp/exames/laudo%20final.pdf"}});
    ASSERT_TRUE(portal.ready());

    auto paths = choose_from_worker(*f.dialog, kSaveRequest);
    ASSERT_TRUE(paths.has_value()) << "no answer in time";
    ASSERT_TRUE(paths->has_value());
    // The first star opens the timeout optional, the second the DialogResult. The URI's %20 must
    // come back as a space in the path.
    EXPECT_EQ(**paths, DialogChoice(std::vector<std::string>{"/tmp/exames/laudo final.pdf"}));

    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    EXPECT_EQ(calls[0].parent_window, "");
    EXPECT_EQ(calls[0].title, "Salvar cópia do laudo");
    EXPECT_NE(calls[0].options.find("'current_name': <'laudo-0d3f7a52-9c1b-4e2a-8b6d-5f4e3c2b1a09.pdf'>"),
              std::string::npos)
        << calls[0].options;
    // In a portal filter, 0 marks a glob pattern, so the extension travels as one that matches
    // both letter cases.
    EXPECT_NE(calls[0].options.find("'filters': <[('Documento PDF', [(uint32 0, '*.[pP][dD][fF]')])]>"), std::string::npos)
        << calls[0].options;
    EXPECT_TRUE(f.fallback->requests.empty());
}

TEST(DesktopFileDialog, PortalCancelChoosesNothingAndFailureIsUnavailableWithoutFallback) {
    // Response 1 must come back as a chosen nothing, 2 as an error. The fallback is given a path
    // of its own, which would show up in the result if it were asked in either case.
    for (std::uint32_t response : {1u, 2u}) {
        SCOPED_TRACE(response);
        PortalFixture f(std::vector<std::string>{"/tmp/never.pdf"});
        test::FakePortal portal(test::private_session_bus_address(), {response, {}});
        ASSERT_TRUE(portal.ready());
        auto paths = choose_from_worker(*f.dialog, kSaveRequest);
        ASSERT_TRUE(paths.has_value());
        if (response == 1u) {
            ASSERT_TRUE(paths->has_value());
            EXPECT_EQ(**paths, std::nullopt);
        } else {
            EXPECT_FALSE(paths->has_value());
        }
        EXPECT_EQ(portal.calls().size(), 1u);
        EXPECT_TRUE(f.fallback->requests.empty());
    }
}

TEST(DesktopFileDialog, PortalOpenMultipleKeepsOnlyLocalFiles) {
    PortalFixture f;
    test::FakePortal portal(test::private_session_bus_address(),
                            {0, {"file:///tmp/a.jpg", "https://example.com/b.jpg", "file:///tmp/c.pdf"}});
    ASSERT_TRUE(portal.ready());
    FileDialogRequest request{FileDialogKind::OpenMultiple, "Selecionar", {{"Imagens e PDF", {"jpg", "pdf"}}}, {}};

    auto paths = choose_from_worker(*f.dialog, request);
    ASSERT_TRUE(paths.has_value());
    ASSERT_TRUE(paths->has_value());
    // The https entry is dropped and the two local files keep their order.
    EXPECT_EQ(**paths, DialogChoice(std::vector<std::string>{"/tmp/a.jpg", "/tmp/c.pdf"}));
    auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "OpenFile");
    EXPECT_NE(calls[0].options.find("'multiple': <true>"), std::string::npos) << calls[0].options;
}

TEST(DesktopFileDialog, AnAnswerWithoutALocalFileIsNoCancel) {
    PortalFixture f;
    test::FakePortal portal(test::private_session_bus_address(), {0, {"https://example.com/b.jpg"}});
    ASSERT_TRUE(portal.ready());
    FileDialogRequest request{FileDialogKind::OpenMultiple, "Selecionar", {{"Imagens e PDF", {"jpg", "pdf"}}}, {}};
    auto paths = choose_from_worker(*f.dialog, request);
    ASSERT_TRUE(paths.has_value());
    ASSERT_TRUE(paths->has_value());
    // An empty vector is not nullopt: the user did answer, and callers can tell this from a
    // cancel.
    EXPECT_EQ(**paths, DialogChoice(std::vector<std::string>{}));
}

TEST(DesktopFileDialog, WithoutAPortalTheFallbackShowsTheDialogOnTheMainThread) {
    // No FakePortal is built here, so the portal's name has no owner on the private bus and the
    // dialog has to turn to the fallback.
    PortalFixture f(std::vector<std::string>{"/tmp/escolhido.pdf"});
    auto paths = choose_from_worker(*f.dialog, kSaveRequest);
    ASSERT_TRUE(paths.has_value());
    ASSERT_TRUE(paths->has_value());
    EXPECT_EQ(**paths, DialogChoice(std::vector<std::string>{"/tmp/escolhido.pdf"}));
    ASSERT_EQ(f.fallback->requests.size(), 1u);
    EXPECT_EQ(f.fallback->requests[0].title, kSaveRequest.title);
    EXPECT_EQ(f.fallback->requests[0].suggested_name, kSaveRequest.suggested_name);
    // choose ran on the worker, yet the presenter must have been called on this thread, the one
    // that turns the main context.
    EXPECT_EQ(f.fallback->threads[0], std::this_thread::get_id());
}

TEST(DesktopFileDialog, ExtensionGlobIgnoresLetterCase) {
    EXPECT_EQ(extension_glob("pdf"), "*.[pP][dD][fF]");
    // A digit has no letter case, so it stands without brackets.
    EXPECT_EQ(extension_glob("mp3"), "*.[mM][pP]3");
}

}  // namespace
}  // namespace sormavine
