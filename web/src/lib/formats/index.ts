export * from "./states";
export * from "./cpf";
export * from "./dates";
export * from "./money";
export * from "./names";
