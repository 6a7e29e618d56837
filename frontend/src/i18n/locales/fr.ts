// French texts (the initial language and the fallback for a missing key).
const fr = {
  homePage: {
    loading: 'Chargement en cours...',
  },
};

export default fr;
