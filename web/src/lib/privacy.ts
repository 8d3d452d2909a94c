// The product's privacy-policy page, a setting of the build. Only an https
// address is linked: the desktop shell opens such a link in the browser.
declare const __SORMAVINE_PRIVACY_URL__: string;

export function httpsUrl(candidate: string): string | undefined {
  try {
    const url = new URL(candidate);
    return url.protocol === "https:" ? url.href : undefined;
  } catch {
    return undefined;
  }
}

export const PRIVACY_URL = httpsUrl(typeof __SORMAVINE_PRIVACY_URL__ === "string" ? __SORMAVINE_PRIVACY_URL__ : "");
