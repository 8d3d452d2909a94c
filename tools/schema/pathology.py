"""The catalogue of pathology findings offered by the review's "Patologias" picker.

Each template is a ready description that the physician inserts into the
conclusion and then completes: "___" marks a measurement or detail to fill in.
"""

VERSION = "2026-09-01.3"
MAX_FINDINGS = 20
MAX_DESCRIPTION_CHARS = 2000

EARLY = ["obstetrico1_tri", "morfologico1_tri"]
T1 = ["morfologico1_tri"]
LATE = ["morfologico2_tri", "morfologico3_tri", "obstetrico2_tri", "obstetrico2_tri_doppler"]
MORPH = ["morfologico2_tri", "morfologico3_tri", "obstetrico2_tri"]
ECHO = ["ecocardiograma_fetal"]

CNS = "Sistema nervoso central"
SPINE = "Coluna e extremidades"
GU = "Trato geniturinário"
FACE = "Face"
ABD = "Abdome"
PLAC = "Placenta e cordão"
CHEST = "Tórax"

TEMPLATES = []


def template(id, label, category, report_kinds, description, status_field=None, search_terms=()):
    TEMPLATES.append({
        "id": id,
        "label": label,
        "category": category,
        "report_kinds": list(report_kinds),
        "search_terms": list(search_terms),
        "description_template": description,
        "status_field": status_field,
        "required_tokens": [],
        "deprecated": False,
    })


# --- Early pregnancy, uterus and adnexa ----------------------------------------------------

template("early.low-anterior-implantation-niche", "Implantação baixa anterior junto a nicho de cesárea",
         "Gestação inicial", EARLY,
         "Saco gestacional de implantação baixa na parede anterior do istmo, em íntima relação com o "
         "nicho da cicatriz de cesárea, com espessura miometrial residual de ___ mm. O achado é suspeito "
         "de gestação em cicatriz de cesárea; recomenda-se avaliação transvaginal dirigida com Doppler "
         "colorido e seguimento em serviço de referência.")
template("morph.uterus.congenital-anomaly.t1", "Malformação uterina congênita", "Útero e anexos", EARLY,
         "Útero com contorno e cavidade sugestivos de malformação mülleriana (___), com gestação "
         "implantada em ___. Sugere-se caracterização por ultrassonografia tridimensional ou "
         "ressonância magnética após o término da gestação.")
template("morph.uterus.myoma-mass.t1", "Mioma ou massa uterina", "Útero e anexos", EARLY,
         "Nódulo miometrial sólido, hipoecogênico e bem delimitado, de localização ___, medindo "
         "___ x ___ x ___ mm, compatível com leiomioma, sem efeito compressivo sobre o saco gestacional.")
template("morph.adnexa.mass.t1", "Massa anexial", "Útero e anexos", EARLY,
         "Imagem anexial à ___, ___ (cística/sólida/mista), medindo ___ x ___ x ___ mm, de paredes "
         "___ e sem fluxo interno ao Doppler colorido. No primeiro trimestre, o principal diagnóstico "
         "diferencial é o corpo lúteo; sugere-se controle ultrassonográfico.")
template("morph.pelvis.cul-de-sac-fluid.t1", "Líquido livre no fundo de saco", "Útero e anexos", EARLY,
         "Presença de líquido livre em fundo de saco posterior, em ___ quantidade, ___ (anecoico/com "
         "debris). Correlacionar com quadro clínico e dosagem de beta-hCG quando houver dor ou "
         "sangramento.")

# --- First-trimester structural findings ---------------------------------------------------

template("morph.cns.cranial-vault-defect.t1", "Defeito da calota craniana (1º trimestre)", CNS, T1,
         "Ausência ou descontinuidade da ossificação da calota craniana, com tecido cerebral exposto "
         "ao líquido amniótico, achado sugestivo de sequência acrania-exencefalia-anencefalia. "
         "Recomenda-se avaliação em medicina fetal e aconselhamento do casal.",
         "morfologia_snc_status")
template("morph.cns.midline-choroid-altered.t1", "Foice ou plexos coroides alterados (1º trimestre)",
         CNS, T1,
         "Corte axial do polo cefálico com ___ (ausência de foice inter-hemisférica / plexos coroides "
         "fundidos ou assimétricos), sem o aspecto habitual em borboleta. Suspeita de holoprosencefalia; "
         "sugere-se reavaliação e estudo em medicina fetal.", "morfologia_snc_status")
template("morph.cns.posterior-fossa-altered.t1", "Fossa posterior alterada (1º trimestre)", CNS, T1,
         "Corte sagital médio com translucência intracraniana de ___ mm e razão entre o diâmetro do "
         "tronco encefálico e a distância tronco encefálico–osso occipital de ___, alteradas para a idade "
         "gestacional. O achado pode se associar a defeito aberto do tubo neural; recomenda-se "
         "avaliação dirigida da coluna e morfológico precoce.",
         "morfologia_snc_status")
template("morph.face.maxillary-gap.t1", "Descontinuidade maxilar (1º trimestre)", FACE, T1,
         "Corte sagital médio com descontinuidade do contorno maxilar (gap maxilar) de ___ mm, sinal "
         "associado a fenda labiopalatina. Sugere-se reavaliação da face no morfológico de segundo "
         "trimestre.", "morfologia_face_status")
template("morph.face.cleft-lip-paramedian.t1", "Fenda labial paramediana (1º trimestre)", FACE, T1,
         "Corte coronal da face com interrupção paramediana do lábio superior à ___, sugestiva de "
         "fenda labial. Recomenda-se avaliação detalhada do palato no segundo trimestre.",
         "morfologia_face_status")
template("morph.face.micrognathia.t1", "Micrognatia (1º trimestre)", FACE, T1,
         "Mandíbula de dimensões reduzidas no corte sagital, com perfil facial retraído e ângulo "
         "facial inferior de ___°. Achado associado a síndromes genéticas; sugere-se aconselhamento "
         "e avaliação em medicina fetal.", "morfologia_face_status")
template("morph.neck.cystic-hygroma", "Higroma cístico", "Face e pescoço", T1,
         "Espessamento cístico septado da região cervical posterior, estendendo-se ao longo do dorso, "
         "com espessura de ___ mm, compatível com higroma cístico. Há associação relevante com "
         "aneuploidias e cardiopatias; recomenda-se estudo genético e ecocardiograma fetal.",
         "morfologia_face_status")
template("morph.abdominal-wall.defect.t1", "Defeito da parede abdominal (1º trimestre)",
         "Parede abdominal", T1,
         "Herniação de conteúdo abdominal junto à inserção do cordão, medindo ___ mm, persistente após "
         "12 semanas (CCN acima de 45 mm) e, portanto, não atribuível à herniação fisiológica do "
         "intestino médio. Diferenciar onfalocele de gastrosquise no seguimento.", "morfologia_abdome_status")
template("morph.gu.bladder-dilated.t1", "Megabexiga (1º trimestre)", GU, T1,
         "Bexiga fetal com diâmetro longitudinal de ___ mm, acima do esperado para a idade gestacional "
         "(megabexiga). Valores entre 7 e 15 mm podem regredir; acima de 15 mm associam-se a obstrução "
         "uretral. Recomenda-se seguimento seriado.", "morfologia_trato_urinario_status")
template("morph.spine.alteration.t1", "Alteração da coluna (1º trimestre)", SPINE, T1,
         "Coluna fetal com ___ (irregularidade do alinhamento / interrupção da pele sobrejacente) na "
         "região ___. Recomenda-se reavaliação dirigida da coluna e da fossa posterior.",
         "morfologia_coluna_status")
template("morph.limbs.segments.t1", "Segmentos dos membros alterados (1º trimestre)", SPINE, T1,
         "Não foram caracterizados todos os segmentos do membro ___ (___), com aparente ausência ou "
         "encurtamento de ___. Sugere-se reavaliação dos membros no segundo trimestre.",
         "morfologia_extremidades_status")

# --- Central nervous system -----------------------------------------------------------------------

template("morph.cns.ventriculomegaly", "Ventriculomegalia", CNS, LATE,
         "Átrio do ventrículo lateral ___ medindo ___ mm (normal até 10 mm), caracterizando "
         "ventriculomegalia ___ (leve: 10 a 12 mm; moderada: 12,1 a 15 mm; grave: acima de 15 mm). "
         "Plexo coroide ___. Recomenda-se neurossonografia, pesquisa de infecções congênitas e estudo "
         "genético, além de controle ultrassonográfico seriado a cada 2 a 4 semanas para avaliar progressão.",
         "morfologia_snc_status", ["hidrocefalia", "ventrículo aumentado"])
template("morph.cns.cisterna-magna-enlarged", "Cisterna magna aumentada", CNS, MORPH,
         "Cisterna magna com profundidade de ___ mm (acima de 10 mm), com vermis cerebelar de aspecto "
         "e dimensões habituais e sem rotação. Compatível com megacisterna magna; diferenciar de cisto "
         "da bolsa de Blake por avaliação sagital.", "morfologia_snc_status")
template("morph.cns.dandy-walker", "Malformação de Dandy-Walker", CNS, MORPH,
         "Dilatação cística da fossa posterior em comunicação com o quarto ventrículo, com agenesia "
         "parcial ou total do vermis cerebelar e elevação do tentório, achados compatíveis com "
         "malformação de Dandy-Walker. Recomenda-se neurossonografia, ressonância fetal e estudo genético.",
         "morfologia_snc_status")
template("morph.cns.corpus-callosum-agenesis", "Agenesia do corpo caloso", CNS, MORPH,
         "Cavum do septo pelúcido não caracterizado, com ventrículos laterais em aspecto de lágrima "
         "(colpocefalia) e corpo caloso não identificado no corte sagital médio. Suspeita de agenesia "
         "do corpo caloso; recomenda-se neurossonografia e ressonância magnética fetal.",
         "morfologia_snc_status")
template("morph.cns.choroid-plexus-cyst", "Cisto de plexo coroide", CNS, MORPH,
         "Imagem cística no plexo coroide ___, medindo ___ mm. Achado isolado, sem outras alterações "
         "estruturais, é considerado variante da normalidade e não modifica o risco basal.",
         "morfologia_snc_status")
template("morph.cns.intracranial-hemorrhage", "Hemorragia intracraniana", CNS, MORPH,
         "Área ecogênica ___ (intraventricular/parenquimatosa) no hemisfério ___, medindo ___ mm, "
         "sugestiva de hemorragia intracraniana. Recomenda-se investigação de trombocitopenia "
         "aloimune e infecção, e ressonância magnética fetal.", "morfologia_snc_status")
template("morph.cns.vein-of-galen", "Aneurisma da veia de Galeno", CNS, MORPH,
         "Estrutura anecoica alongada na linha média, posterior ao terceiro ventrículo, medindo ___ mm, "
         "com fluxo turbulento ao Doppler colorido, compatível com malformação aneurismática da veia de "
         "Galeno. Avaliar sinais de insuficiência cardíaca (cardiomegalia, hidropisia).",
         "morfologia_snc_status")
template("morph.cns.craniosynostosis", "Craniossinostose", CNS, MORPH,
         "Polo cefálico com formato ___ (braquicefalia/dolicocefalia/trigonocefalia), com suturas ___ "
         "não caracterizadas, sugerindo craniossinostose. Avaliar face, mãos e pés para síndromes "
         "associadas.", "morfologia_snc_status")
template("morph.cns.holoprosencephaly", "Holoprosencefalia", CNS, MORPH,
         "Ventrículo único com fusão dos tálamos e ausência da foice inter-hemisférica anterior, achados "
         "compatíveis com holoprosencefalia ___ (alobar/semilobar). Há associação frequente com "
         "anomalias faciais e aneuploidias; recomenda-se estudo genético.", "morfologia_snc_status")
template("morph.cns.encephalocele", "Encefalocele", CNS, MORPH,
         "Defeito ósseo na região ___ da calota craniana, medindo ___ mm, com herniação de ___ "
         "(meninges/tecido cerebral), compatível com encefalocele. Avaliar rins e dedos (síndrome de "
         "Meckel-Gruber).", "morfologia_snc_status")

# --- Face --------------------------------------------------------------------------------------------

template("morph.face.cleft-lip", "Fenda labial", FACE, MORPH,
         "Descontinuidade do lábio superior à ___ (unilateral/bilateral), estendendo-se até a narina, "
         "compatível com fenda labial. Rebordo alveolar ___. Recomenda-se avaliação do palato e "
         "encaminhamento à equipe de fissuras labiopalatais.", "morfologia_face_status",
         ["lábio leporino", "fissura labial"])
template("morph.face.primary-palate-cleft", "Fenda do palato primário", FACE, MORPH,
         "Interrupção do rebordo alveolar à ___, associada à fenda labial, caracterizando fenda "
         "labiopalatina com acometimento do palato primário. O palato secundário não é avaliado com "
         "segurança pela ultrassonografia.", "morfologia_face_status")
template("morph.face.micrognathia", "Micrognatia", FACE, MORPH,
         "Mandíbula hipoplásica e retraída no perfil, com índice mandibular de ___ e ângulo facial "
         "inferior de ___°, compatível com micrognatia. Há risco de obstrução de via aérea ao nascer; "
         "recomenda-se parto em centro terciário.", "morfologia_face_status")
template("morph.face.nasal-bone-not-visualized", "Osso nasal não visualizado", FACE, MORPH,
         "Osso nasal não visualizado (ou hipoplásico, medindo ___ mm) no corte sagital médio. O achado "
         "é marcador de aneuploidia; interpretar em conjunto com o rastreamento prévio.",
         "morfologia_face_status")
template("morph.face.mass", "Massa facial", FACE, MORPH,
         "Massa ___ (sólida/cística) na região ___ da face, medindo ___ x ___ mm, com ___ fluxo ao "
         "Doppler colorido. Avaliar deglutição e volume de líquido amniótico.", "morfologia_face_status")

# --- Chest ----------------------------------------------------------------------------------------------

template("morph.thorax.diaphragmatic-hernia", "Hérnia diafragmática congênita", CHEST, LATE,
         "Herniação de ___ (estômago/alças/fígado) para o hemitórax ___, com desvio do mediastino e do "
         "coração para a ___, compatível com hérnia diafragmática congênita. Relação pulmão/cabeça observada/esperada de ___%. Fígado ___ "
         "(intra-abdominal/herniado). Recomenda-se avaliação em centro de medicina fetal, estudo genético e "
         "ecocardiograma fetal, pois anomalias associadas modificam o prognóstico e a conduta.",
         "morfologia_torax_status", ["HDC", "diafragma"])
template("morph.thorax.cpam", "Malformação congênita das vias aéreas pulmonares", CHEST, LATE,
         "Lesão pulmonar ___ (macrocística/microcística) no lobo ___, medindo ___ x ___ x ___ mm, com "
         "irrigação de origem pulmonar. Razão do volume da lesão (CVR) de ___. Sem sinais de hidropisia.",
         "morfologia_torax_status", ["MAC", "malformação adenomatoide cística"])
template("morph.thorax.pulmonary-sequestration", "Sequestro pulmonar", CHEST, LATE,
         "Massa pulmonar hiperecogênica homogênea, triangular, na base do hemitórax ___, medindo ___ mm, "
         "com vaso nutridor sistêmico originado da aorta ao Doppler colorido, compatível com sequestro "
         "broncopulmonar.", "morfologia_torax_status")
template("morph.thorax.pleural-effusion", "Derrame pleural", CHEST, LATE,
         "Coleção líquida anecoica no espaço pleural ___ (unilateral/bilateral), com espessura de ___ mm, "
         "caracterizando derrame pleural. Avaliar sinais de hidropisia e compressão pulmonar.",
         "morfologia_torax_status")
template("morph.thorax.lung-lesion", "Lesão pulmonar", CHEST, LATE,
         "Área de ecogenicidade alterada no pulmão ___, medindo ___ mm, sem efeito de massa significativo "
         "sobre o mediastino. Recomenda-se seguimento ultrassonográfico seriado.", "morfologia_torax_status")

# --- Abdomen and abdominal wall ------------------------------------------------------------------------

template("morph.abdominal-wall.gastroschisis", "Gastrosquise", ABD, LATE,
         "Defeito paraumbilical à direita da inserção do cordão, com alças intestinais livres no líquido "
         "amniótico, sem membrana de revestimento, compatível com gastrosquise. Diâmetro da alça "
         "extra-abdominal de ___ mm. Recomenda-se seguimento seriado do crescimento fetal e do aspecto das "
         "alças e parto em centro com cirurgia pediátrica neonatal.", "morfologia_abdome_status")
template("morph.abdominal-wall.omphalocele", "Onfalocele", ABD, LATE,
         "Defeito da parede abdominal na linha média, com herniação de ___ (alças/fígado) revestida por "
         "membrana e inserção do cordão no ápice do saco, medindo ___ mm, compatível com onfalocele. "
         "Há associação com aneuploidias; recomenda-se estudo genético e ecocardiograma fetal.",
         "morfologia_abdome_status")
template("morph.abdomen.ascites", "Ascite fetal", ABD, LATE,
         "Líquido livre na cavidade peritoneal fetal, delineando alças e fígado, em ___ quantidade. "
         "Avaliar outras coleções (hidropisia), pico de velocidade sistólica da artéria cerebral média e "
         "investigar causas infecciosas e cardíacas.", "morfologia_abdome_status")
template("morph.abdomen.echogenic-bowel", "Intestino hiperecogênico", ABD, LATE,
         "Alças intestinais com ecogenicidade semelhante ou superior à do osso ilíaco, caracterizando "
         "intestino hiperecogênico. Sugere-se pesquisa de fibrose cística, infecções congênitas e "
         "aneuploidias, além de seguimento do crescimento fetal.", "morfologia_abdome_status")
template("morph.abdomen.bowel-dilatation", "Dilatação de alças intestinais", ABD, LATE,
         "Alças intestinais dilatadas, com diâmetro de ___ mm e peristaltismo ___, sugerindo obstrução "
         "___ (alta/baixa). Avaliar volume de líquido amniótico e sinais de perfuração.",
         "morfologia_abdome_status")
template("morph.abdomen.calcification", "Calcificação abdominal", ABD, LATE,
         "Foco(s) hiperecogênico(s) com sombra acústica em ___ (fígado/peritônio), medindo ___ mm. "
         "Calcificações peritoneais sugerem peritonite meconial; hepáticas isoladas costumam ter bom "
         "prognóstico. Avaliar infecções congênitas.", "morfologia_abdome_status")
template("morph.abdomen.cystic-mass", "Massa cística abdominal", ABD, LATE,
         "Imagem cística no ___ do abdome fetal, medindo ___ x ___ mm, de paredes finas, sem fluxo "
         "interno, separada de estômago, bexiga e rins. Diagnósticos diferenciais: cisto ovariano, de "
         "colédoco, de duplicação intestinal ou mesentérico.", "morfologia_abdome_status")

# --- Genitourinary tract ---------------------------------------------------------------------------------

template("morph.gu.empty-renal-fossa", "Loja renal vazia", GU, LATE,
         "Rim ___ não identificado na loja renal habitual, com glândula suprarrenal de aspecto deitado. "
         "Recomenda-se pesquisa de rim ectópico (pélvico ou cruzado) antes de concluir agenesia renal.",
         "morfologia_trato_urinario_status")
template("morph.gu.renal-agenesis", "Agenesia renal", GU, LATE,
         "Rim ___ não identificado, sem artéria renal correspondente ao Doppler colorido, compatível com "
         "agenesia renal ___ (unilateral/bilateral). Bexiga ___ e líquido amniótico ___.",
         "morfologia_trato_urinario_status")
template("morph.gu.mcdk", "Rim multicístico displásico", GU, LATE,
         "Rim ___ aumentado, substituído por múltiplos cistos não comunicantes de tamanhos variados, "
         "sem parênquima normal identificável, medindo ___ mm, compatível com rim multicístico displásico. "
         "Rim contralateral ___.", "morfologia_trato_urinario_status", ["displasia renal multicística"])
template("morph.gu.pelvic-kidney", "Rim pélvico", GU, LATE,
         "Rim ___ localizado na pelve fetal, adjacente à bexiga, com morfologia ___ e dimensões de ___ mm, "
         "compatível com ectopia renal pélvica.", "morfologia_trato_urinario_status")
template("morph.gu.bladder-dilated", "Bexiga dilatada", GU, LATE,
         "Bexiga persistentemente dilatada, com paredes ___ e diâmetro de ___ mm, associada a ___ "
         "(dilatação de uretra posterior em buraco de fechadura / hidronefrose bilateral). Avaliar "
         "volume de líquido amniótico e sinais de obstrução uretral baixa.",
         "morfologia_trato_urinario_status")
template("morph.gu.ureter-visible", "Ureter visível", GU, LATE,
         "Ureter ___ visível em todo o trajeto, com calibre de ___ mm, associado a dilatação pielocalicial "
         "___, sugerindo megaureter ou refluxo vesicoureteral. Recomenda-se seguimento pós-natal.",
         "morfologia_trato_urinario_status")
template("morph.gu.renal-parenchyma", "Parênquima renal alterado", GU, LATE,
         "Rins ___ com parênquima hiperecogênico e perda da diferenciação corticomedular, medindo ___ mm "
         "(direito) e ___ mm (esquerdo). Diagnósticos diferenciais incluem doença renal policística e "
         "displasia renal; avaliar líquido amniótico.", "morfologia_trato_urinario_status")
template("morph.gu.pelvic-cystic-mass", "Massa cística pélvica", GU, LATE,
         "Imagem cística na pelve fetal, posterior à bexiga, medindo ___ x ___ mm. Considerar "
         "hidrometrocolpo, cisto ovariano ou malformação cloacal; avaliar genitália e ânus.",
         "morfologia_trato_urinario_status")

# --- Spine and limbs ------------------------------------------------------------------------------------------

template("morph.spine.open-dysraphism", "Disrafismo espinhal aberto", SPINE, LATE,
         "Defeito dos arcos vertebrais posteriores entre ___ e ___, com ___ (saco contendo elementos "
         "neurais / defeito sem saco), compatível com disrafismo espinhal aberto. Sinais cranianos "
         "associados: ___ (sinal do limão / sinal da banana / ventriculomegalia). Recomenda-se "
         "encaminhamento para centro com cirurgia fetal.", "morfologia_coluna_status",
         ["espinha bífida", "mielomeningocele"])
template("morph.spine.vertebral-anomaly", "Anomalia vertebral", SPINE, LATE,
         "Alteração da morfologia vertebral em ___, com ___ (hemivértebra / fusão vertebral) e "
         "angulação da coluna de ___°. Avaliar anomalias associadas (espectro VACTERL).",
         "morfologia_coluna_status")
template("morph.spine.diastematomyelia", "Diastematomielia", SPINE, MORPH,
         "Foco ecogênico central no canal medular na região ___, com separação dos elementos posteriores "
         "e divisão aparente do cone medular, sugestivo de diastematomielia.", "morfologia_coluna_status")
template("morph.spine.caudal-regression", "Regressão caudal", SPINE, MORPH,
         "Interrupção abrupta da coluna no nível ___, com ausência do sacro e membros inferiores em "
         "posição ___, compatível com síndrome de regressão caudal. Correlacionar com diabetes materno.",
         "morfologia_coluna_status")
template("morph.spine.sacrococcygeal-teratoma", "Teratoma sacrococcígeo", SPINE, LATE,
         "Massa ___ (sólido-cística) na região sacrococcígea, medindo ___ x ___ x ___ mm, com componente "
         "___ (externo/interno) e vascularização ___ ao Doppler. Avaliar sinais de insuficiência cardíaca "
         "de alto débito. Recomenda-se seguimento ultrassonográfico seriado.", "morfologia_coluna_status")
template("morph.limbs.reduction-defect", "Defeito de redução de membro", SPINE, MORPH,
         "Ausência ___ (total/parcial) do segmento ___ do membro ___, com demais segmentos de aspecto "
         "___. Avaliar bandas amnióticas e anomalias associadas.", "morfologia_extremidades_status")
template("morph.limbs.long-bone-shape", "Ossos longos encurtados ou encurvados", SPINE, MORPH,
         "Ossos longos ___ (encurtados/encurvados), com fêmur de ___ mm (abaixo do percentil 5), "
         "mineralização ___ e tórax ___. Suspeita de displasia esquelética; recomenda-se avaliação "
         "em medicina fetal e estudo genético.", "morfologia_extremidades_status")
template("morph.limbs.long-bone-fracture", "Fratura de osso longo", SPINE, MORPH,
         "Angulação com descontinuidade da cortical do ___, sugestiva de fratura, com mineralização "
         "óssea ___. Considerar osteogênese imperfeita.", "morfologia_extremidades_status")
template("morph.limbs.joint-contracture", "Contraturas articulares", SPINE, MORPH,
         "Membros em posição fixa, com ___ (flexão/extensão) persistente das articulações de ___ e "
         "ausência de movimentação durante o exame, sugestivo de artrogripose.",
         "morfologia_extremidades_status")
template("morph.limbs.clubfoot", "Pé torto congênito", SPINE, MORPH,
         "Pé ___ com a planta visível no mesmo plano da tíbia e da fíbula, em posição persistente "
         "durante o exame, compatível com pé torto congênito ___ (unilateral/bilateral).",
         "morfologia_extremidades_status", ["pé torto", "talipes"])
template("morph.limbs.polydactyly", "Polidactilia", SPINE, MORPH,
         "Presença de dígito extranumerário ___ (pós-axial/pré-axial) na ___ (mão/pé) ___, com ___ "
         "(tecido mole / componente ósseo).", "morfologia_extremidades_status")

# --- Placenta and umbilical cord ---------------------------------------------------------------------------------

template("plac.abruption-area", "Área sugestiva de descolamento placentário", PLAC, LATE,
         "Área heterogênea retroplacentária, medindo ___ x ___ mm, sem fluxo ao Doppler colorido, "
         "sugestiva de hematoma por descolamento placentário. A ultrassonografia não exclui o "
         "diagnóstico; correlacionar com o quadro clínico.")
template("plac.bilobed-succenturiate", "Placenta bilobada ou lobo sucenturiado", PLAC, LATE,
         "Placenta com ___ (dois lobos de tamanhos semelhantes / lobo acessório) na parede ___, "
         "unidos por vasos membranosos. Avaliar vasa prévia por via transvaginal com Doppler colorido.")
template("plac.mass-cyst", "Cisto ou massa placentária", PLAC, LATE,
         "Imagem ___ (cística/sólida) na face ___ da placenta, medindo ___ x ___ mm, sem fluxo interno "
         "ao Doppler colorido.")
template("plac.chorioangioma", "Corioangioma", PLAC, LATE,
         "Massa placentária sólida, bem delimitada, próxima à inserção do cordão, medindo ___ x ___ mm, "
         "com vascularização interna ao Doppler colorido, compatível com corioangioma. Avaliar volume de "
         "líquido amniótico e pico de velocidade da artéria cerebral média.")
template("plac.pas-signs", "Sinais de acretismo placentário", PLAC, LATE,
         "Placenta ___ sobre cicatriz uterina, com ___ (perda da zona hipoecogênica retroplacentária / "
         "lacunas placentárias / afilamento miometrial / hipervascularização da interface útero-bexiga), "
         "sinais sugestivos de espectro de acretismo placentário. Recomenda-se avaliação em centro de "
         "referência, com equipe multidisciplinar, reserva de hemoderivados e planejamento do parto entre 34 e 36 "
         "semanas conforme o quadro clínico.", search_terms=["acretismo", "placenta acreta"])
template("cord.vasa-previa", "Vasa prévia", PLAC, LATE,
         "Vaso fetal com trajeto membranoso sobre o orifício interno do colo ou a menos de 20 mm dele, "
         "com onda de artéria fetal ao Doppler pulsado, compatível com vasa prévia. Recomenda-se "
         "planejamento do parto em centro de referência.")
template("cord.cyst-mass", "Cisto ou massa do cordão", PLAC, LATE,
         "Imagem ___ (cística/sólida) no cordão umbilical, a ___ mm da inserção ___, medindo ___ mm. "
         "Cistos persistentes após o primeiro trimestre associam-se a anomalias; sugere-se avaliação "
         "morfológica detalhada.")

# --- Fetal heart --------------------------------------------------------------------------------------------------

template("morph.heart.echogenic-focus", "Foco ecogênico intracardíaco", "Coração",
         ["morfologico2_tri", "obstetrico2_tri", "ecocardiograma_fetal"],
         "Foco ecogênico no ventrículo ___, com ecogenicidade semelhante à do osso, sem repercussão "
         "funcional. Achado isolado é considerado variante da normalidade.", "morfologia_coracao_status")
template("echo.chd.vsd", "Comunicação interventricular", "Septos e conexões", ECHO,
         "Comunicação interventricular ___ (perimembranosa/muscular/de via de saída), medindo ___ mm, "
         "com fluxo ___ ao mapeamento em cores.", search_terms=["CIV"])
template("echo.chd.avsd", "Defeito do septo atrioventricular", "Septos e conexões", ECHO,
         "Defeito do septo atrioventricular ___ (total/parcial), com valva atrioventricular única e "
         "perda do desnivelamento habitual entre as valvas no corte de quatro câmaras. Associação "
         "frequente com trissomia do 21; recomenda-se estudo genético.",
         search_terms=["DSAV", "defeito do septo atrioventricular", "canal atrioventricular"])
template("echo.chd.pulmonary-stenosis", "Estenose pulmonar", "Vias de saída e valvas", ECHO,
         "Valva pulmonar espessada, com abertura restrita e fluxo turbulento, velocidade máxima de ___ "
         "cm/s e anel pulmonar de ___ mm (escore Z ___), compatível com estenose valvar pulmonar.")
template("echo.chd.aortic-stenosis", "Estenose aórtica", "Vias de saída e valvas", ECHO,
         "Valva aórtica espessada, com fluxo turbulento e velocidade máxima de ___ cm/s. Ventrículo "
         "esquerdo ___ (de dimensões normais / dilatado / com função reduzida). Avaliar fluxo no forame "
         "oval e no arco aórtico.")
template("echo.chd.coarctation", "Suspeita de coarctação da aorta", "Arcos", ECHO,
         "Desproporção ventricular com predomínio do ventrículo direito, istmo aórtico de ___ mm "
         "(escore Z ___) e arco aórtico hipoplásico, sugestivos de coarctação da aorta. O diagnóstico "
         "é confirmado somente após o nascimento; recomenda-se parto em centro com cardiologia pediátrica.",
         search_terms=["CoAo", "coarctação"])
template("echo.chd.aortic-arch-interruption", "Interrupção do arco aórtico", "Arcos", ECHO,
         "Arco aórtico sem continuidade com a aorta descendente, com interrupção ___ (após a subclávia "
         "esquerda / entre a carótida e a subclávia), associada à comunicação interventricular. "
         "Recomenda-se pesquisa de deleção 22q11.2.")
template("echo.chd.tof", "Tetralogia de Fallot", "Cardiopatias conotruncais", ECHO,
         "Comunicação interventricular de via de saída com cavalgamento aórtico de aproximadamente ___% "
         "e via de saída pulmonar ___ (estreita/atrésica), com anel pulmonar de ___ mm, compatível com "
         "tetralogia de Fallot. Recomenda-se pesquisa de deleção 22q11.2.",
         search_terms=["tetralogia de Fallot", "T4F"])
template("echo.chd.tga", "Transposição das grandes artérias", "Cardiopatias conotruncais", ECHO,
         "Grandes artérias de trajeto paralelo, com a aorta originando-se do ventrículo direito e a artéria "
         "pulmonar do ventrículo esquerdo, compatível com transposição das grandes artérias. Septo "
         "ventricular ___ e forame oval ___. Recomenda-se parto em centro com atendimento cardiológico "
         "imediato. Avaliar no período neonatal a necessidade de atriosseptostomia, especialmente se houver "
         "forame oval restritivo ou fluxo reverso no canal arterial.", search_terms=["TGA", "transposição"])
template("echo.chd.dorv", "Dupla via de saída do ventrículo direito", "Cardiopatias conotruncais", ECHO,
         "Ambas as grandes artérias originam-se predominantemente do ventrículo direito, com relação "
         "___ entre elas e comunicação interventricular ___, compatível com dupla via de saída do "
         "ventrículo direito.", search_terms=["DVSVD", "dupla via de saída"])
template("echo.chd.truncus", "Tronco arterial comum", "Cardiopatias conotruncais", ECHO,
         "Vaso arterial único cavalgando o septo ventricular, dando origem às artérias pulmonares e à "
         "aorta, com valva truncal ___, compatível com tronco arterial comum. Recomenda-se pesquisa de "
         "deleção 22q11.2.")
template("echo.ventricles.functionally-univentricular", "Coração funcionalmente univentricular",
         "Ventrículos", ECHO,
         "Conexão atrioventricular ___ com ventrículo dominante de morfologia ___, caracterizando coração "
         "funcionalmente univentricular. Avaliar fluxo pulmonar e sistêmico e restrição do septo atrial.")
template("echo.ventricles.hlhs", "Síndrome do coração esquerdo hipoplásico", "Ventrículos", ECHO,
         "Ventrículo esquerdo hipoplásico, não formador do ápice, com valvas mitral e aórtica ___ "
         "(atrésicas/estenóticas) e fluxo reverso no arco aórtico, compatível com síndrome do coração "
         "esquerdo hipoplásico. Forame oval com fluxo ___.",
         search_terms=["SHCE", "hipoplasia do coração esquerdo"])
template("echo.av.tricuspid-atresia", "Atresia tricúspide", "Vias de entrada e valvas", ECHO,
         "Ausência de conexão atrioventricular direita, com ventrículo direito hipoplásico e comunicação "
         "interventricular de ___ mm, compatível com atresia tricúspide. Relação das grandes artérias ___.")
template("echo.outflow.pulmonary-atresia-ivs", "Atresia pulmonar com septo íntegro",
         "Vias de saída e valvas", ECHO,
         "Valva pulmonar atrésica, sem fluxo anterógrado, com septo ventricular íntegro, ventrículo "
         "direito ___ (hipoplásico/hipertrófico) e fluxo reverso no canal arterial. Pesquisar fístulas "
         "coronariocavitárias.")
template("echo.tv.ebstein-tv-dysplasia", "Anomalia de Ebstein ou displasia tricúspide",
         "Vias de entrada e valvas", ECHO,
         "Valva tricúspide com ___ (implantação apical do folheto septal / folhetos displásicos), "
         "insuficiência ___ e átrio direito aumentado, com índice cardiotorácico de ___. Avaliar fluxo "
         "anterógrado pulmonar e sinais de hidropisia.")
template("echo.veins.pulmonary-venous-connection", "Conexão venosa pulmonar alterada",
         "Conexões venosas", ECHO,
         "Veias pulmonares ___ não caracterizadas drenando no átrio esquerdo, com espaço retroatrial "
         "aumentado, sugerindo conexão venosa pulmonar anômala ___ (parcial/total).")
template("echo.veins.tapvc", "Drenagem anômala total das veias pulmonares", "Conexões venosas", ECHO,
         "Veias pulmonares confluindo em coletor posterior ao átrio esquerdo, com drenagem ___ "
         "(supracardíaca/cardíaca/infracardíaca), compatível com drenagem anômala total das veias "
         "pulmonares. Avaliar padrão de fluxo obstrutivo.", search_terms=["DATVP"])
template("echo.veins.persistent-lsvc", "Veia cava superior esquerda persistente", "Conexões venosas", ECHO,
         "Vaso adicional à esquerda da artéria pulmonar no corte de três vasos e traqueia, compatível com "
         "veia cava superior esquerda persistente, drenando no seio coronário dilatado. Achado isolado "
         "sem repercussão hemodinâmica.")
template("echo.veins.ductus-venosus-agenesis", "Agenesia do ducto venoso", "Conexões venosas", ECHO,
         "Ducto venoso não identificado ao Doppler colorido, com veia umbilical drenando ___ "
         "(no sistema porta / diretamente no átrio direito ou na veia cava). Avaliar sinais de "
         "sobrecarga cardíaca.")
template("echo.arch.right-aortic-arch", "Arco aórtico à direita", "Arcos", ECHO,
         "Arco aórtico à direita da traqueia no corte de três vasos e traqueia, com canal arterial à ___. "
         "Recomenda-se pesquisa de deleção 22q11.2 e de anel vascular.")
template("echo.arch.vascular-ring", "Anel vascular", "Arcos", ECHO,
         "Arco aórtico e canal arterial circundando a traqueia em forma de U, compatível com anel vascular. "
         "Recomenda-se avaliação neonatal de sintomas respiratórios e de deglutição.")
template("echo.mass.intracardiac", "Massa intracardíaca", "Massas e circulação", ECHO,
         "Massa ecogênica ___ (única/múltiplas) no ___, medindo ___ mm, sem obstrução significativa ao "
         "fluxo. Rabdomiomas múltiplos associam-se à esclerose tuberosa; recomenda-se neurossonografia.")
template("echo.duct.ductal-constriction", "Constrição do canal arterial", "Massas e circulação", ECHO,
         "Fluxo turbulento no canal arterial, com velocidade sistólica de ___ cm/s, velocidade diastólica "
         "de ___ cm/s e índice de pulsatilidade de ___, sugestivo de constrição ductal. Investigar uso de "
         "anti-inflamatórios e alimentos ricos em polifenóis.")
template("echo.atrial-septum.restrictive-flow", "Fluxo restritivo no septo atrial", "Septos e conexões",
         ECHO,
         "Forame oval de ___ mm, com fluxo ___ e velocidade de ___ cm/s, sugerindo restrição do septo "
         "atrial. Em cardiopatia dependente do forame, recomenda-se parto em centro com intervenção "
         "neonatal imediata.")


def catalog():
    return {
        "version": VERSION,
        "max_findings": MAX_FINDINGS,
        "max_description_chars": MAX_DESCRIPTION_CHARS,
        "validation_messages": {
            "too_many_findings": "Selecione no máximo 20 patologias por laudo.",
            "description_required": "Preencha a descrição da patologia.",
            "description_too_long": "A descrição da patologia excede 2000 caracteres.",
        },
        "templates": TEMPLATES,
    }
