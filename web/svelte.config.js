// Our own components are always in runes mode; packages keep theirs.
export default {
  vitePlugin: {
    dynamicCompileOptions({ filename }) {
      if (!filename.includes("/node_modules/")) return { runes: true };
    },
  },
};
