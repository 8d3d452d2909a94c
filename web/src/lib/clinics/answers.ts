// How the clinics screen's answers reach the page's profile. They may come
// after the screen has gone, while another visit of the screen (or the page's
// own profile load) has a newer list or a clinic's change on the way: the page
// keeps one order of the lists and changes asked, so that a list served before
// a clinic was added or saved cannot take it away or undo the save.
import type { Clinic, Profile } from "../shapes/account";

export type ClinicAnswers = {
  /**
   * Called as a list is asked for. What it returns takes the answer into the
   * page and gives the profile the page then holds; null, taking nothing, when
   * a later list was asked meanwhile (or the page holds no profile of the
   * screen's session).
   */
  listAsked(): (list: Clinic[]) => Profile | null;
  /**
   * Called as one clinic's change (a save, a logo) is sent. What it returns
   * takes the answered clinic into the page's profile as it is then, by its
   * id; a list asked before the change and answered after it keeps it too.
   */
  clinicAsked(): (clinic: Clinic) => void;
};

/** The clinic a list makes active: its first active one, else the one the profile has. */
function activeOf(list: readonly Clinic[], profile: Profile): Clinic {
  return list.find((clinic) => clinic.is_active) ?? profile.clinic;
}

/** The profile with a list from the service as its clinics. */
function withClinicList(profile: Profile, list: Clinic[]): Profile {
  return { ...profile, clinic: activeOf(list, profile), clinics: list };
}

/** The profile with `clinic` replaced in its list, and as the active clinic only while it still is. */
function withClinic(profile: Profile, clinic: Clinic): Profile {
  return {
    ...profile,
    clinic: profile.clinic.id === clinic.id ? clinic : profile.clinic,
    clinics: profile.clinics.map((listed) => (listed.id === clinic.id ? clinic : listed)),
  };
}

/**
 * One order for the clinic lists (a profile fetched brings one too) and the
 * changes of single clinics that the page asks for. A list counts only when no
 * later list was asked meanwhile; the clinics that changes asked after it have
 * brought back are laid over it.
 */
export class ClinicOrder {
  #asked = 0;
  #latestList = 0;
  // Answered changes that a list asked before them may still bring back as
  // they were; dropped once a list asked after them has been taken.
  #changes: { place: number; clinic: Clinic }[] = [];

  /**
   * A list asked now. Given, when it comes, the profile with that list in it:
   * that profile with the clinics changed since laid over, or null when a
   * later list was asked meanwhile.
   */
  listAsked(): (taken: Profile) => Profile | null {
    const place = (this.#latestList = ++this.#asked);
    return (taken) => {
      if (place !== this.#latestList) return null;
      this.#changes = this.#changes.filter((change) => change.place > place);
      return this.#changes.reduce((profile, change) => withClinic(profile, change.clinic), taken);
    };
  }

  /** One clinic's change asked now. Given the profile held and the clinic answered: the profile with it. */
  changeAsked(): (held: Profile, clinic: Clinic) => Profile {
    const place = ++this.#asked;
    return (held, clinic) => {
      // A list asked after the change was served with it.
      if (place > this.#latestList) this.#changes.push({ place, clinic });
      return withClinic(held, clinic);
    };
  }
}

/**
 * The answers of clinics screens over a profile held elsewhere (`held` is null
 * when none is, or when it no longer belongs to the screens' session).
 */
export function clinicAnswersOn(order: ClinicOrder, held: () => Profile | null, hold: (profile: Profile) => void): ClinicAnswers {
  return {
    listAsked: () => {
      const take = order.listAsked();
      return (list) => {
        const profile = held();
        const taken = profile && take(withClinicList(profile, list));
        if (taken) hold(taken);
        return taken;
      };
    },
    clinicAsked: () => {
      const give = order.changeAsked();
      return (clinic) => {
        const profile = held();
        if (profile) hold(give(profile, clinic));
      };
    },
  };
}
