// The review engine: drafts, value rules, visibility, lifecycle, readings,
// calculation results and the review controller. Framework-free.
export * from "./values";
export * from "./draft";
export * from "./visibility";
export * from "./search";
export * from "./lifecycle";
export * from "./readings";
export * from "./fmf";
export * from "./controller";
export * from "./services";
