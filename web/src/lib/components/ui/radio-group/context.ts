// What a radio group shares with its items: one name, the chosen value, and
// whether the whole group is off.
import { getContext, setContext } from "svelte";

export type RadioGroupContext = {
  readonly name: string;
  readonly value: string;
  readonly disabled: boolean;
  choose(value: string): void;
};

const KEY = Symbol("radio-group");

export const setRadioGroup = (context: RadioGroupContext) => setContext(KEY, context);
export const getRadioGroup = () => getContext<RadioGroupContext | undefined>(KEY);
