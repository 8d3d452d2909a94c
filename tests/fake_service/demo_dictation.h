#pragma once
// The dictation socket of the demo service: a short scripted conversation
// that a real client can dictate against. After "ready" it answers the audio
// it receives with growing transcripts (one step per half second of audio),
// and on "finish" with the formatting status, the rewritten document and
// "done". A client that is not signed in is turned away with a Close frame.
#include <functional>

#include "fake_service/fake_service.h"

namespace sormavine::test {

// The words the demo "hears", one more per step.
inline constexpr const char* kDemoDictationWords[] = {"Fígado",    "de", "dimensões",  "normais,",  "contornos",
                                                      "regulares", "e",  "ecotextura", "homogênea."};
// Audio bytes per transcript step: half a second of 24 kHz mono S16.
inline constexpr std::size_t kDemoDictationStepBytes = 24'000;

void install_demo_dictation(FakeService& service, std::function<bool(const RecordedRequest&)> signed_in);

// What the demo's dictation sockets have seen since the process started:
// {"opened", "ended", "closed_by_client"} (a client's Close frame ended the
// conversation), for end-to-end tests that watch the connection from the
// service's side.
Json demo_dictation_connections();

}  // namespace sormavine::test
