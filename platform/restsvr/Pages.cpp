/*
 * Holds the browser pages as text and puts them together on request. Page() joins the common head,
 * one page body and the closing tags; the head's script defines the helpers that the page scripts
 * use, so it has to come first. The pages carry no data of their own: they read the id from their
 * address, fetch JSON from the /api paths and build the elements in the browser. A registration
 * can lead on to the questionnaire or the documents, passing the id it was given in the address.
 */
#include "Pages.h"

#include <QHash>

namespace restsvr {

namespace {

// Common styles and script helpers. el() sets text through textContent, so names and questions
// from the server appear as text and not as markup. call() throws on a failed status, with the
// reply's message or "Errore" and the number, and treats a reply that is not JSON as an empty
// object. pad() scales the pointer to the 600 by 180 canvas: shown 300 wide, a touch at 150 draws
// at 300. Its png() is empty until something is drawn. In these literals a closing bracket
// followed by a double quote ends the text, so scripts quote with single quotes.
const char* const kHead = R"(<!DOCTYPE html><html lang="it"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>Lumetra</title><style>
body{font-family:sans-serif;margin:0;padding:1em;background:#f4f6f8;color:#222}
h1{font-size:1.3em}label{display:block;margin:.6em 0 .2em}
input,select,textarea{width:100%;box-sizing:border-box;font-size:1.1em;padding:.3em}
input[type=checkbox]{width:auto}button{font-size:1.1em;padding:.5em 1.2em;margin-top:1em}
canvas{border:1px solid #888;background:#fff;touch-action:none;width:100%;height:180px}
.msg{margin:1em 0;font-weight:bold}img{max-width:100%;border:1px solid #ccc;margin:.3em 0}
</style></head><body>
<script>
const q=new URLSearchParams(location.search);
function el(t,p,txt){const e=document.createElement(t);if(txt!==undefined)e.textContent=txt;if(p)p.appendChild(e);return e;}
function say(t){document.getElementById('msg').textContent=t;}
async function call(method,url,body){const r=await fetch(url,{method:method,headers:{'Content-Type':'application/json'},
 body:body===undefined?undefined:JSON.stringify(body)});let j={};try{j=await r.json();}catch(e){}
 if(!r.ok)throw new Error(j.message||('Errore '+r.status));return j;}
function pad(parent){const c=el('canvas',parent);c.width=600;c.height=180;const x=c.getContext('2d');let d=false,used=false;
 x.lineWidth=2;const pos=e=>{const r=c.getBoundingClientRect();return[(e.clientX-r.left)*c.width/r.width,(e.clientY-r.top)*c.height/r.height];};
 c.onpointerdown=e=>{d=true;used=true;x.beginPath();x.moveTo(...pos(e));};c.onpointermove=e=>{if(d){x.lineTo(...pos(e));x.stroke();}};
 c.onpointerup=()=>d=false;c.onpointerleave=()=>d=false;
 return{png:()=>used?c.toDataURL('image/png'):'',clear:()=>{x.clearRect(0,0,c.width,c.height);used=false;}};}
</script>
)";

// Also what Page() falls back to. The a parameter in the links decides whether the questionnaire
// follows the registration.
const char* const kIndex = R"(<h1>Lumetra - Studio</h1>
<p><a href="anagrafica.html?a=0">Nuovo paziente</a></p>
<p><a href="anagrafica.html?a=1">Nuovo paziente e anamnesi</a></p>
)";

// The fields table drives both the form and the JSON sent, so a new field needs one entry there.
// On success r.message is the id for the next page; on failure the message is the text to show.
// With a=1 the questionnaire opens next, otherwise the documents if the reply has doc, otherwise a
// thank-you line. The button stays disabled while the call runs and comes back just on an error,
// which prevents a second registration.
const char* const kAnagrafica = R"(<h1>Registrazione nuovo paziente</h1><form id="f"></form><div class="msg" id="msg"></div>
<script>
const fields=[['cognome','Cognome'],['nome','Nome'],['cf','Codice fiscale'],['sesso','Sesso'],['data_di_nascita','Data di nascita'],
 ['nato_a','Luogo di nascita'],['telefono','Telefono'],['telcell','Cellulare'],['email','Email'],['indirizzo','Indirizzo'],
 ['cap','CAP'],['citta','Città'],['provincia','Provincia'],['professione','Professione'],['inviato_da','Inviato da']];
const f=document.getElementById('f');
for(const [k,t] of fields){el('label',f,t);let i;
 if(k==='sesso'){i=el('select',f);for(const s of ['','M','F']){const o=el('option',i,s);o.value=s;}}
 else{i=el('input',f);i.type=k==='data_di_nascita'?'date':(k==='email'?'email':'text');}
 i.name=k;}
const b=el('button',f,'Invia');b.type='submit';
f.onsubmit=async ev=>{ev.preventDefault();const d={};for(const [k] of fields)d[k]=f.elements[k].value.trim();
 d.cf=d.cf.toUpperCase();d.idfile=parseInt(q.get('f')||'0');d.idanamnesi=q.get('a')==='1'?'1':'0';d.curanimbus=false;
 try{b.disabled=true;const r=await call('POST','/api/anagrafica',d);
  if(d.idanamnesi==='1')location.href='anamnesi.html?id='+encodeURIComponent(r.message);
  else if(r.doc)location.href='documenti.html?id='+encodeURIComponent(r.message);
  else{f.hidden=true;say('Registrazione completata. Grazie.');}}
 catch(e){say(e.message);b.disabled=false;}};
</script>
)";

// Builds a control by tipo: 1 checkbox, 2 list, 3 long text, 4 date, 6 signature, anything else
// plain text. Answers are keyed by datafield, boxes by id. Follow-ups are linked in a second pass
// because their boxes may be created after the main question: if question 3 has domandacollegata
// 7, box 7 shows once 3 is ticked or filled. A missing or negative link is skipped. Hidden
// questions are still sent with their current value. The signature travels apart as firma, and is
// empty when nothing was drawn.
const char* const kAnamnesi = R"(<h1 id="t">Anamnesi</h1><p id="w"></p><form id="f"></form><div class="msg" id="msg"></div>
<script>
(async()=>{const id=q.get('id');const f=document.getElementById('f');let a;
 try{a=await call('GET','/api/anamnesi?id='+encodeURIComponent(id));}catch(e){say(e.message);return;}
 document.getElementById('t').textContent='Anamnesi - '+a.paziente;document.getElementById('w').textContent=a.benvenuto||'';
 let sign=null;const inputs={},boxes={};
 for(const d of a.domande){if(d.tipo==='6'){el('label',f,d.domanda);sign=pad(f);continue;}
  const box=el('div',f);const l=el('label',box,d.domanda);let i;
  if(d.tipo==='1'){i=el('input',l);i.type='checkbox';}
  else if(d.tipo==='2'){i=el('select',box);el('option',i,'');for(const v of (d.valori||[])){const o=el('option',i,v.name);o.value=v.name;}}
  else if(d.tipo==='3'){i=el('textarea',box);i.rows=3;}
  else{i=el('input',box);i.type=d.tipo==='4'?'date':'text';}
  inputs[d.datafield]=i;boxes[d.id]=box;box.hidden=d.principale===false;}
 // a follow-up question shows once its main question is answered
 for(const d of a.domande){if(d.tipo==='6'||!(d.domandacollegata>=0)||!boxes[d.domandacollegata])continue;
  const i=inputs[d.datafield],next=boxes[d.domandacollegata];
  const upd=()=>{next.hidden=!(i.type==='checkbox'?i.checked:i.value!=='');};i.addEventListener('change',upd);}
 const b=el('button',f,'Fine');b.type='submit';
 f.onsubmit=async ev=>{ev.preventDefault();const r={};
  for(const k in inputs){const i=inputs[k];r[k]=i.type==='checkbox'?i.checked:i.value;}
  try{b.disabled=true;await call('POST','/api/anamnesi?id='+encodeURIComponent(id),{risposte:r,firma:sign?sign.png():''});
   f.hidden=true;say('Anamnesi inviata. Grazie.');}catch(e){say(e.message);b.disabled=false;}};})();
</script>
)";

// The list brings just ids and titles; each picture is then loaded by its own request, with the id
// as n.
const char* const kImmagini = R"(<h1>Immagini</h1><div id="l"></div><div class="msg" id="msg"></div>
<script>
(async()=>{const id=q.get('id');const l=document.getElementById('l');
 try{const list=await call('GET','/api/immagini?id='+encodeURIComponent(id));
  if(!list.length)say('Nessuna immagine');
  for(const i of list){el('div',l,i.titolo);const m=el('img',l);m.src='/api/immagine?id='+encodeURIComponent(id)+'&n='+i.id;}}
 catch(e){say(e.message);}})();
</script>
)";

// Documents are known by their position in the list, which is sent as d, so the server must keep
// the same order between the two calls. Pages are counted from 0. With two documents of which the
// second needs a signature, the reply is one entry with d equal to 1; with none to sign it is an
// empty list. One untouched pad stops the sending before the button is disabled, so the user can
// sign and try again.
const char* const kDocumenti = R"(<h1 id="t">Documenti</h1><div id="l"></div><div class="msg" id="msg"></div>
<script>
(async()=>{const id=q.get('id');const l=document.getElementById('l');let a;
 try{a=await call('GET','/api/documenti?id='+encodeURIComponent(id));}catch(e){say(e.message);return;}
 document.getElementById('t').textContent='Documenti - '+a.paziente;const pads=[];
 a.documenti.forEach((d,n)=>{el('h2',l,d.documento);
  for(let p=0;p<d.pagine;p++){const m=el('img',l);m.src='/api/pagina?id='+encodeURIComponent(id)+'&d='+n+'&p='+p;}
  if(d.firma){el('label',l,'Firma');pads.push([n,pad(l)]);}});
 const b=el('button',l,'Fine');
 b.onclick=async()=>{const out=[];for(const [n,s] of pads){const png=s.png();if(!png){say('Manca una firma');return;}
   out.push({d:n,firmapaziente:png});}
  try{b.disabled=true;await call('POST','/api/documenti?id='+encodeURIComponent(id),out);l.hidden=true;say('Documenti inviati. Grazie.');}
  catch(e){say(e.message);b.disabled=false;}};})();
</script>
)";

}  // namespace

// The name comes without ".html" and must match exactly; an unknown one gives the index page, not
// an error. A new page needs its entry in this table, which is built once on the first call.
QByteArray Page(const QString& name) {
  static const QHash<QString, const char*> pages{{QStringLiteral("index"), kIndex},
                                                  {QStringLiteral("anagrafica"), kAnagrafica},
                                                  {QStringLiteral("anamnesi"), kAnamnesi},
                                                  {QStringLiteral("immagini"), kImmagini},
                                                  {QStringLiteral("documenti"), kDocumenti}};
  return QByteArray(kHead) + pages.value(name, kIndex) + "</body></html>\n";
}

}  // namespace restsvr
