import { afterEach, describe, expect, it, vi } from "vitest";
import {
  bootstrapSessionCall,
  commandErrorMessage,
  invokeCommand,
  invokeParsed,
  isCommandError,
  missingFieldIssues,
  setUnauthorizedHandler,
} from "./client";
import * as commands from "./commands";
import { Clinic } from "../shapes";
import { installFakeBridge, removeFakeBridge, type PostedCall } from "../testing/fake-bridge";
import { ISSUE } from "../testing/fixtures";
import { clinic as clinicFixture } from "../testing/review-fixtures";

type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

/** A stand-in for the native side: answers each call with the envelope `answer` gives. */
const installHost = (answer: (call: PostedCall) => Envelope) => installFakeBridge((call) => JSON.stringify(answer(call)));
const replying = (value: unknown) => installHost(() => ({ ok: true, value }));
const rejecting = (error: unknown) => installHost(() => ({ ok: false, error }));

const UNAUTHORIZED = { code: "unauthorized", message: "Entre novamente para continuar.", status: 401 };
const NATIVE_ERROR = { code: "native_error", message: "O aplicativo não conseguiu concluir esta ação." };
const INVALID_SERVER_RESPONSE = {
  code: "invalid_server_response",
  message: "O servidor devolveu uma resposta incompatível com esta versão do aplicativo.",
};

afterEach(removeFakeBridge);

describe("outside the desktop host", () => {
  it("rejects every command with native_host_unavailable", async () => {
    await expect(commands.getMe()).rejects.toEqual({
      code: "native_host_unavailable",
      message: "Abra esta interface pelo aplicativo Sormavine Desktop.",
    });
  });

  it("starts up signed out without a call", async () => {
    await expect(bootstrapSessionCall()).resolves.toEqual({ status: "loggedOut" });
  });
});

describe("error normalisation", () => {
  const cases: [string, unknown, unknown][] = [
    ["a command error passes unchanged", { code: "server_error", message: "m", status: 500, issues: [1] }, { code: "server_error", message: "m", status: 500, issues: [1] }],
    ["the text of an argument refusal", "invalid type for key `id` of command `get_report_revision`", NATIVE_ERROR],
    ["a number", 42, NATIVE_ERROR],
    ["null", null, NATIVE_ERROR],
    ["an object without a text message", { code: "x", message: 1 }, NATIVE_ERROR],
    ["an object without a code", { message: "m" }, NATIVE_ERROR],
  ];
  it.each(cases)("%s", async (_name, error, expected) => {
    rejecting(error);
    await expect(invokeCommand("get_me")).rejects.toEqual(expected);
  });

  it("turns a malformed bridge answer into native_error", async () => {
    (globalThis as any).window = { webkit: { messageHandlers: { sormavine: { postMessage: async () => "<html>" } } } };
    await expect(invokeCommand("get_me")).rejects.toEqual(NATIVE_ERROR);
  });

  it("rejects a reply that does not fit with invalid_server_response and without signing out", async () => {
    const handler = vi.fn();
    const unregister = setUnauthorizedHandler(handler);
    replying({ name: "no other members" });
    await expect(invokeParsed(Clinic, "create_clinic")).rejects.toEqual(INVALID_SERVER_RESPONSE);
    expect(handler).not.toHaveBeenCalled();
    unregister();
  });

  it("classifies and words failures", () => {
    expect(isCommandError({ code: "a", message: "b" })).toBe(true);
    expect(isCommandError({ code: "a" })).toBe(false);
    expect(isCommandError("a")).toBe(false);
    expect(commandErrorMessage({ code: "a", message: "Mensagem." })).toBe("Mensagem.");
    expect(commandErrorMessage(new Error("x"))).toBe("Não foi possível concluir esta ação.");
  });
});

describe("unauthorized handler", () => {
  it("is called once with the very error before the caller sees the rejection", async () => {
    const order: string[] = [];
    const handler = vi.fn((_error: unknown) => order.push("handler"));
    const unregister = setUnauthorizedHandler(handler);
    rejecting(UNAUTHORIZED);
    await invokeCommand("get_me").catch((error) => {
      order.push("caller");
      expect(error).toEqual(UNAUTHORIZED);
      expect(handler.mock.calls[0][0]).toBe(error);
    });
    expect(order).toEqual(["handler", "caller"]);
    unregister();
  });

  it("only rejects when no handler is registered", async () => {
    rejecting(UNAUTHORIZED);
    await expect(invokeCommand("get_me")).rejects.toEqual(UNAUTHORIZED);
  });

  it("runs for each of two calls that fail together", async () => {
    const handler = vi.fn();
    const unregister = setUnauthorizedHandler(handler);
    rejecting(UNAUTHORIZED);
    await Promise.allSettled([commands.getMe(), commands.listClinics()]);
    expect(handler).toHaveBeenCalledTimes(2);
    unregister();
  });

  it("is not called for other codes", async () => {
    const handler = vi.fn();
    const unregister = setUnauthorizedHandler(handler);
    rejecting({ code: "Unauthorized", message: "m" });
    await expect(invokeCommand("get_me")).rejects.toBeDefined();
    expect(handler).not.toHaveBeenCalled();
    unregister();
  });

  it("keeps one slot; a stale unregister leaves the newer handler in place", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const unregisterFirst = setUnauthorizedHandler(first);
    const unregisterSecond = setUnauthorizedHandler(second);
    unregisterFirst();
    rejecting(UNAUTHORIZED);
    await invokeCommand("get_me").catch(() => {});
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    unregisterSecond();
    await invokeCommand("get_me").catch(() => {});
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe("missingFieldIssues", () => {
  const issue = ISSUE;
  const cases: [string, unknown, unknown][] = [
    ["the list when every issue fits", { code: "missing_required_fields", message: "m", issues: [issue] }, [issue]],
    ["nothing when one issue does not fit", { code: "missing_required_fields", message: "m", issues: [issue, { field: "x" }] }, undefined],
    ["nothing without issues", { code: "missing_required_fields", message: "m" }, undefined],
    ["nothing for another code", { code: "bad_request", message: "m", issues: [issue] }, undefined],
    ["nothing for a non-error", "missing_required_fields", undefined],
  ];
  it.each(cases)("gives %s", (_name, error, expected) => expect(missingFieldIssues(error)).toEqual(expected));
});

describe("command wrappers", () => {
  // As the service sends it, without the members the page fills in.
  const { id: _id, label: _label, is_active: _active, ...clinic } = clinicFixture("c", { name: "Clínica" });

  it("sends the documented arguments with their defaults", async () => {
    const posted = installHost((call) => {
      switch (call.cmd) {
        case "pick_worksheet_files":
          return { ok: true, value: [] };
        case "builder_conclusion":
          return { ok: true, value: { body: "Texto.", extra: 1 } };
        case "bootstrap_session":
          return { ok: true, value: { status: "loggedOut" } };
        default:
          return { ok: true, value: null };
      }
    });
    await commands.pickWorksheetFiles();
    await expect(commands.builderConclusion({ report_kind: "k", body: "b" })).resolves.toEqual({ body: "Texto." });
    await commands.discardReportPdf("h");
    await bootstrapSessionCall();
    await commands.logout();
    expect(posted).toEqual([
      { cmd: "pick_worksheet_files", args: { current: [] } },
      { cmd: "builder_conclusion", args: { input: { report_kind: "k", body: "b", style_guide: null } } },
      { cmd: "discard_report_pdf", args: { handle: "h" } },
      { cmd: "bootstrap_session", args: {} },
      { cmd: "logout", args: {} },
    ]);
  });

  it("update_reference_preferences resolves with the map itself", async () => {
    const posted = replying({ preferences: { hadlock: "1985" } });
    await expect(commands.updateReferencePreferences({ hadlock: "1985" })).resolves.toEqual({ hadlock: "1985" });
    expect(posted[0].args).toEqual({ input: { preferences: { hadlock: "1985" } } });
  });

  it("pick_clinic_logo accepts null and get_clinic_logo any text", async () => {
    replying(null);
    await expect(commands.pickClinicLogo()).resolves.toBeNull();
    replying("not a data url");
    await expect(commands.getClinicLogo("c")).resolves.toBe("not a data url");
  });

  it("list commands check every element", async () => {
    replying([clinic, { ...clinic, report_retention_years: 5 }]);
    await expect(commands.listClinics()).rejects.toEqual(INVALID_SERVER_RESPONSE);
    replying([clinic]);
    await expect(commands.archiveClinic("c")).resolves.toEqual([{ id: "", label: "", is_active: true, ...clinic }]);
  });

  it("validate_report checks its own argument before sending", async () => {
    const posted = replying({ ready: true, issues: [] });
    const input = { context: {}, extracted: {}, conclusion_override: null, supersedes_report_id: null };
    await expect(commands.validateReport(input)).resolves.toEqual({ ready: true, issues: [] });
    expect(posted[0].args).toEqual({ input: { ...input, clinic_id: null } });
    const refused = await commands.validateReport({ ...input, supersedes_report_id: "nope" }).catch((e) => e);
    expect(isCommandError(refused)).toBe(false);
    expect(commandErrorMessage(refused)).toBe("Não foi possível concluir esta ação.");
    expect(posted).toHaveLength(1);
  });

  it("save_report_pdf reads the boolean without a shape", async () => {
    replying(true);
    await expect(commands.saveReportPdf("h")).resolves.toBe(true);
    replying(false);
    await expect(commands.saveReportPdf("h")).resolves.toBe(false);
  });
});
