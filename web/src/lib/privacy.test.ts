import { describe, expect, it } from "vitest";
import { httpsUrl, PRIVACY_URL } from "./privacy";

describe("the privacy-policy address", () => {
  it.each([
    ["https://sormavine.com.br/privacidade.html", "https://sormavine.com.br/privacidade.html"],
    ["http://sormavine.com.br/privacidade.html", undefined],
    ["javascript:alert(1)", undefined],
    ["sormavine://localhost/privacidade.html", undefined],
    ["/privacidade.html", undefined],
    ["", undefined],
  ])("%j links %j", (candidate, linked) => {
    expect(httpsUrl(candidate)).toBe(linked);
  });

  it("comes from the build, the product's page by default", () => {
    expect(PRIVACY_URL).toBe("https://sormavine.com.br/privacidade.html");
  });
});
