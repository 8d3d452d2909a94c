export * from "./states";
export * from "./cpf";
export * from "./cnpj";
export * from "./phone";
export * from "./dates";
export * from "./money";
export * from "./names";
